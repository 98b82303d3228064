#!/usr/bin/env node
// qor-mcp: the stdio doorway for MCP clients. An MCP client launches it with
// Node.js (18 or later; no dependencies) and speaks MCP to it as
// newline-delimited JSON-RPC 2.0 on standard input and output; it carries
// each request to the running qor over qor's Unix-domain socket, one JSON
// object per line, and carries the answers back.
//
// Every request gets a connection of its own, so calls run side by side
// (qor answers one request per connection at a time). A client's
// "notifications/cancelled" closes the named call's connection, which stops
// the call in qor; the cancelled request is not answered.
//
// Protocol versions: the client's when supported, else the latest, as qor's
// HTTP endpoint answers. Batches only under 2025-03-26, the one version that
// has them.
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

const SUPPORTED_VERSIONS = ['2024-11-05', '2025-03-26', '2025-06-18'];
const LATEST_VERSION = '2025-06-18';
// qor's version: the one qor reports when it answers at initialize, else the
// one the build stamped into this copy ("dev" in the source tree).
const STAMPED_VERSION = '@QOR_VERSION@';
const BUILD_VERSION = STAMPED_VERSION.startsWith('@') ? 'dev' : STAMPED_VERSION;
// How long initialize waits for qor's own answer before it names the build's.
const INTRODUCTION_WAIT_MS = 2000;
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

function result(id, value) {
  return { jsonrpc: '2.0', id, result: value };
}

function failure(id, code, message) {
  return { jsonrpc: '2.0', id, error: { code, message } };
}

class Cancelled extends Error {}

const file = socketPath();

// One request to qor on a connection of its own; resolves with the bridge's
// reply (an object holding "result" or "error"). Aborting `signal` closes
// the connection, which stops the call in qor.
function bridgeRequest(method, params, { onProgress, signal } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.createConnection(file);
    let buffer = '';
    let settled = false;
    const finish = (settle, value) => {
      if (settled) return;
      settled = true;
      signal?.removeEventListener('abort', abort);
      socket.destroy();
      settle(value);
    };
    const abort = () => finish(reject, new Cancelled('cancelled'));
    if (signal) {
      if (signal.aborted) return abort();
      signal.addEventListener('abort', abort, { once: true });
    }
    socket.setEncoding('utf8');
    socket.on('connect', () =>
      socket.write(JSON.stringify({ id: 1, method, params: { ...params, token } }) + '\n'),
    );
    socket.on('data', (chunk) => {
      buffer += chunk;
      let end;
      while ((end = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, end);
        buffer = buffer.slice(end + 1);
        if (!line) continue;
        let message;
        try {
          message = JSON.parse(line);
        } catch {
          continue;
        }
        if (message.progress) {
          onProgress?.(String(message.progress.message ?? ''));
          continue;
        }
        finish(resolve, message);
      }
    });
    socket.on('error', (e) =>
      finish(
        reject,
        new Error(
          e.code === 'ENOENT' || e.code === 'ECONNREFUSED'
            ? `qor is not running or its MCP server is off (no socket at ${file}). ` +
              'Open qor and turn on Settings \u2192 Connections.'
            : `Lost the connection to qor: ${e.message}`,
        ),
      ),
    );
    socket.on('close', () => finish(reject, new Error('qor closed the connection')));
  });
}

let clientName = 'unknown';
let negotiated = null; // the version agreed at initialize
const inFlight = new Map(); // request id -> AbortController

function toolError(text) {
  return { content: [{ type: 'text', text }], isError: true };
}

// A bridge call for request `id`, cancellable by a "notifications/cancelled"
// naming it; resolves with the bridge's reply, or nothing when cancelled.
async function carried(id, method, params, onProgress) {
  const controller = new AbortController();
  inFlight.set(id, controller);
  try {
    return await bridgeRequest(method, params, { onProgress, signal: controller.signal });
  } catch (e) {
    if (e instanceof Cancelled) return undefined;
    throw e;
  } finally {
    if (inFlight.get(id) === controller) inFlight.delete(id);
  }
}

// The response to one message, or nothing (a notification, a cancelled call).
async function answer(message, batched) {
  if (!message || typeof message !== 'object' || Array.isArray(message) ||
      typeof message.method !== 'string')
    return failure(null, -32600, 'Invalid Request');
  const { id, method } = message;
  const params = message.params && typeof message.params === 'object' ? message.params : {};
  const isRequest = id !== undefined && id !== null;
  if (!isRequest) {
    if (method === 'notifications/cancelled') inFlight.get(params.requestId)?.abort();
    return undefined;
  }

  switch (method) {
    case 'initialize': {
      if (batched) return failure(id, -32600, 'initialize cannot be batched');
      const asked = params.protocolVersion;
      negotiated = SUPPORTED_VERSIONS.includes(asked) ? asked : LATEST_VERSION;
      clientName = String(params.clientInfo?.name ?? 'unknown');
      // Tells qor who is connecting and learns its version; a refusal shows
      // on the first real call.
      const introduced = bridgeRequest('initialize', { client: clientName }).catch(() => null);
      let timer;
      const waited = new Promise((resolve) => {
        timer = setTimeout(resolve, INTRODUCTION_WAIT_MS, null);
      });
      const reply = await Promise.race([introduced, waited]);
      clearTimeout(timer);
      const reported = reply?.result?.version;
      return result(id, {
        protocolVersion: negotiated,
        capabilities: { tools: {} },
        serverInfo: {
          name: 'qor',
          version: typeof reported === 'string' && reported ? reported : BUILD_VERSION,
        },
      });
    }
    case 'ping':
      return result(id, {});
    case 'tools/list': {
      try {
        const reply = await carried(id, 'list_tools', {});
        if (reply === undefined) return undefined;
        if (reply.error !== undefined) return failure(id, -32000, String(reply.error));
        return result(id, { tools: reply.result?.tools ?? [] });
      } catch (e) {
        return failure(id, -32000, e.message);
      }
    }
    case 'tools/call': {
      const name = params.name;
      if (typeof name !== 'string') return failure(id, -32602, 'tools/call needs a name');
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
        const reply = await carried(id, 'call_tool', { name, input }, onProgress);
        if (reply === undefined) return undefined;
        if (reply.error !== undefined) return result(id, toolError(String(reply.error)));
        return result(id, reply.result);
      } catch (e) {
        return result(id, toolError(e.message));
      }
    }
    default:
      return failure(id, -32601, `Method not found: ${method}`);
  }
}

function report(e) {
  process.stderr.write(`qor-mcp: ${e.message}\n`);
}

const input = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
input.on('line', (line) => {
  if (!line.trim()) return;
  let message;
  try {
    message = JSON.parse(line);
  } catch {
    send(failure(null, -32700, 'Parse error'));
    return;
  }
  if (Array.isArray(message)) {
    if (negotiated !== '2025-03-26') {
      send(failure(null, -32600, 'batching not supported'));
      return;
    }
    if (message.length === 0) {
      send(failure(null, -32600, 'Invalid Request'));
      return;
    }
    Promise.all(message.map((m) => answer(m, true)))
      .then((answers) => {
        const out = answers.filter((a) => a !== undefined);
        if (out.length) send(out);
      })
      .catch(report);
    return;
  }
  answer(message, false)
    .then((a) => {
      if (a !== undefined) send(a);
    })
    .catch(report);
});
input.on('close', () => {
  // The client is gone: its calls under way stop.
  for (const controller of inFlight.values()) controller.abort();
  process.exit(0);
});
