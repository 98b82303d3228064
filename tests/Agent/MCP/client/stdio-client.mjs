// Drives qor through its stdio shim with the official MCP client: lists the
// tools, reads the project, splits a clip, and prints what it got as one JSON
// line. Arguments: the shim's path and the id of the clip to split.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const [shim, clipId] = process.argv.slice(2);
const transport = new StdioClientTransport({
  command: process.execPath,
  args: [shim],
  env: { ...process.env },
  stderr: 'inherit',
});
const client = new Client({ name: 'my-agent_v2', version: '1.0.0' });
await client.connect(transport);
const { tools } = await client.listTools();
const state = await client.callTool({ name: 'get_project_state', arguments: {} });
const split = await client.callTool({ name: 'split_clip', arguments: { clipId, atSeconds: 4 } });
process.stdout.write(JSON.stringify({ tools: tools.map((t) => t.name), state, split }) + '\n');
await client.close();
