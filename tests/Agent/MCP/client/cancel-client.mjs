// Cancels a call through the official MCP client, over the stdio shim or the
// HTTP endpoint: starts a slow tool, waits for its first progress, makes a
// quick call that must be answered while the slow one runs, then aborts the
// slow one and waits for a line on standard input (the test's word that qor
// saw the cancellation) before it leaves. Prints one JSON line. Arguments:
// "stdio" and the shim's path, or "http", the endpoint URL and the token.
import readline from 'node:readline';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const [mode, target, token] = process.argv.slice(2);
const transport =
  mode === 'stdio'
    ? new StdioClientTransport({
        command: process.execPath,
        args: [target],
        env: { ...process.env },
        stderr: 'inherit',
      })
    : new StreamableHTTPClientTransport(new URL(target), {
        requestInit: { headers: { Authorization: `Bearer ${token}` } },
      });
const client = new Client({ name: 'cancel-test', version: '1.0.0' });
await client.connect(transport);

const controller = new AbortController();
let running;
const started = new Promise((resolve) => (running = resolve));
const slow = client
  .callTool({ name: 'render_preview', arguments: {} }, undefined, {
    signal: controller.signal,
    onprogress: () => running(),
    timeout: 600000,
  })
  .then(
    () => 'answered',
    (e) => `rejected: ${e.message}`,
  );
await started;
const quick = await client.callTool({ name: 'get_project_state', arguments: {} }, undefined, {
  timeout: 30000,
});
controller.abort('the test cancels');
const slowOutcome = await slow;
process.stdout.write(JSON.stringify({ quick, slowOutcome }) + '\n');
const input = readline.createInterface({ input: process.stdin });
await new Promise((resolve) => input.once('line', resolve));
await client.close();
process.exit(0);
