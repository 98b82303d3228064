// Drives qor's loopback HTTP endpoint with the official MCP client: connects
// with the bearer token, lists the tools, calls a slow tool with a progress
// handler, and prints what it got as one JSON line. Arguments: the endpoint
// URL, the token and the tool to call.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const [url, token, tool] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
});
const client = new Client({ name: 'claude-code', version: '1.0.0' });
await client.connect(transport);
const server = client.getServerVersion();
const { tools } = await client.listTools();
const progress = [];
const slow = await client.callTool({ name: tool, arguments: {} }, undefined, {
  onprogress: (p) => progress.push(p),
  timeout: 60000,
});
process.stdout.write(
  JSON.stringify({ server, tools: tools.map((t) => t.name), slow, progress }) + '\n',
);
await client.close();
