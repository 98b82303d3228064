#!/usr/bin/env node
// qor-mcp: the stdio doorway for MCP clients. An MCP client launches it with
// Node.js (18 or later; no dependencies) and speaks MCP to it as
// newline-delimited JSON-RPC 2.0 on standard input and output; it carries
// each request to the running qor over qor's Unix-domain socket, one JSON
// object per line, and carries the answers back.
//
//   QOR_MCP_TOKEN   the bearer token from qor's Settings, Connections (required)
//   QOR_MCP_SOCKET  the socket path; default $XDG_DATA_HOME/qor-video/mcp.sock
//                   (~/.local/share/qor-video/mcp.sock)
//
// Standard output carries only JSON-RPC messages; diagnostics go to standard
// error and never include the token.

import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const SUPPORTED_VERSIONS = ['2025-06-18', '2025-03-26', '2024-11-05'];
const LATEST_VERSION = SUPPORTED_VERSIONS[0];
const SERVER_VERSION = '1';
const token = process.env.QOR_MCP_TOKEN ?? '';

function socketPath() {
  if (process.env.QOR_MCP_SOCKET) return process.env.QOR_MCP_SOCKET;
  const xdg = process.env.XDG_DATA_HOME;
  const data = xdg && path.isAbsolute(xdg) ? xdg : path.join(os.homedir(), '.local', 'share');
  return path.join(data, 'qor-video', 'mcp.sock');
}

function send(message) {
  process.stdout.write(JSON.stringify(message) + '\n');
}

function reply(id, result) {
  send({ jsonrpc: '2.0', id, result });
}

function replyError(id, code, message) {
  send({ jsonrpc: '2.0', id, error: { code, message } });
}

// The connection to qor: requests are answered in the order they were sent,
// each by its own id; a progress line carries the id of its request.
class Bridge {
  constructor(file) {
    this.file = file;
    this.socket = null;
    this.buffer = '';
    this.nextId = 1;
    this.pending = new Map();
  }

  connect() {
    if (this.socket) return this.socket;
    const socket = net.createConnection(this.file);
    socket.setEncoding('utf8');
    socket.on('data', (chunk) => this.receive(chunk));
    const fail = (reason) => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.buffer = '';
      const waiting = [...this.pending.values()];
      this.pending.clear();
      for (const p of waiting) p.reject(reason);
    };
    socket.on('error', (e) =>
      fail(
        new Error(
          e.code === 'ENOENT' || e.code === 'ECONNREFUSED'
            ? `qor is not running or its MCP server is off (no socket at ${this.file}). ` +
              'Open qor and turn on Settings \u2192 Connections.'
            : `Lost the connection to qor: ${e.message}`,
        ),
      ),
    );
    socket.on('close', () => fail(new Error('qor closed the connection')));
    this.socket = socket;
    return socket;
  }

  receive(chunk) {
    this.buffer += chunk;
    let end;
    while ((end = this.buffer.indexOf('\n')) >= 0) {
      const line = this.buffer.slice(0, end);
      this.buffer = this.buffer.slice(end + 1);
      if (!line) continue;
      let message;
      try {
        message = JSON.parse(line);
      } catch {
        continue;
      }
      const waiting = this.pending.get(message.id);
      if (!waiting) continue;
      if (message.progress) {
        waiting.onProgress?.(String(message.progress.message ?? ''));
        continue;
      }
      this.pending.delete(message.id);
      waiting.resolve(message);
    }
  }

  // The bridge's reply: an object holding "result" or "error".
  request(method, params, onProgress) {
    return new Promise((resolve, reject) => {
      const id = this.nextId++;
      this.pending.set(id, { resolve, reject, onProgress });
      const socket = this.connect();
      socket.write(JSON.stringify({ id, method, params: { ...params, token } }) + '\n');
    });
  }
}

const bridge = new Bridge(socketPath());
let clientName = 'unknown';

function toolError(text) {
  return { content: [{ type: 'text', text }], isError: true };
}

async function handle(message) {
  const { id, method } = message;
  const params = message.params && typeof message.params === 'object' ? message.params : {};
  const isRequest = id !== undefined && id !== null;
  if (!isRequest) return; // notifications: nothing to answer

  switch (method) {
    case 'initialize': {
      const asked = params.protocolVersion;
      clientName = String(params.clientInfo?.name ?? 'unknown');
      reply(id, {
        protocolVersion: SUPPORTED_VERSIONS.includes(asked) ? asked : LATEST_VERSION,
        capabilities: { tools: {} },
        serverInfo: { name: 'qor', version: SERVER_VERSION },
      });
      // Tells qor who is connecting; a refusal shows on the first real call.
      bridge.request('initialize', { client: clientName }).catch(() => {});
      return;
    }
    case 'ping':
      reply(id, {});
      return;
    case 'tools/list': {
      try {
        const answer = await bridge.request('list_tools', {});
        if (answer.error !== undefined) replyError(id, -32000, String(answer.error));
        else reply(id, { tools: answer.result?.tools ?? [] });
      } catch (e) {
        replyError(id, -32000, e.message);
      }
      return;
    }
    case 'tools/call': {
      const name = params.name;
      if (typeof name !== 'string') {
        replyError(id, -32602, 'tools/call needs a name');
        return;
      }
      const input =
        params.arguments && typeof params.arguments === 'object' && !Array.isArray(params.arguments)
          ? params.arguments
          : {};
      const progressToken = params._meta?.progressToken;
      let step = 0;
      const onProgress =
        progressToken === undefined
          ? undefined
          : (text) =>
              send({
                jsonrpc: '2.0',
                method: 'notifications/progress',
                params: { progressToken, progress: ++step, message: text },
              });
      try {
        const answer = await bridge.request('call_tool', { name, input }, onProgress);
        if (answer.error !== undefined) reply(id, toolError(String(answer.error)));
        else reply(id, answer.result);
      } catch (e) {
        reply(id, toolError(e.message));
      }
      return;
    }
    default:
      replyError(id, -32601, `Method not found: ${method}`);
  }
}

const input = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
input.on('line', (line) => {
  if (!line.trim()) return;
  let message;
  try {
    message = JSON.parse(line);
  } catch {
    replyError(null, -32700, 'Parse error');
    return;
  }
  if (!message || typeof message !== 'object' || Array.isArray(message)) {
    replyError(null, -32600, 'Invalid Request');
    return;
  }
  handle(message).catch((e) => process.stderr.write(`qor-mcp: ${e.message}\n`));
});
input.on('close', () => {
  bridge.socket?.end();
  process.exit(0);
});
