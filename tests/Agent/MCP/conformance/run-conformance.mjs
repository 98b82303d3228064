// Runs the MCP conformance suite's server scenarios against qor. The suite
// cannot send a bearer token, so a loopback proxy in front of qor adds the
// Authorization header and forwards everything else unchanged. Arguments:
// qor's endpoint URL and the token. Prints one line per check:
// "<scenario> <check id> <status> <message>".
import http from 'node:http';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const [endpoint, token] = process.argv.slice(2);
const target = new URL(endpoint);
const proxy = http.createServer((req, res) => {
  const headers = { ...req.headers, authorization: `Bearer ${token}` };
  delete headers.host;
  const out = http.request(
    { host: target.hostname, port: target.port, path: req.url, method: req.method, headers },
    (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    },
  );
  out.on('error', () => res.destroy());
  req.pipe(out);
});
await new Promise((done) => proxy.listen(0, '127.0.0.1', done));
const url = `http://127.0.0.1:${proxy.address().port}/mcp`;

const cli = createRequire(import.meta.url).resolve('@modelcontextprotocol/conformance/dist/index.js');
const list = spawnSync(process.execPath, [cli, 'list', '--server'], { encoding: 'utf8' });
const scenarios = list.stdout.split('\n').filter((l) => l.startsWith('  - ')).map((l) => l.slice(4));
const results = mkdtempSync(join(tmpdir(), 'qor-conformance-'));
for (const scenario of scenarios) {
  const dir = join(results, scenario);
  await new Promise((done) => {
    const child = spawn(process.execPath, [cli, 'server', '--url', url, '--scenario', scenario, '-o', dir], { stdio: 'ignore' });
    child.on('exit', done);
  });
  for (const file of walk(dir).filter((f) => f.endsWith('checks.json'))) {
    for (const c of JSON.parse(readFileSync(file, 'utf8'))) {
      if (c.status === 'INFO') continue;
      console.log(`${scenario} ${c.id} ${c.status} ${(c.errorMessage ?? '').replace(/\s+/g, ' ')}`);
    }
  }
}
proxy.close();

function walk(dir) {
  let files = [];
  try {
    for (const name of readdirSync(dir)) {
      const p = join(dir, name);
      files = statSync(p).isDirectory() ? files.concat(walk(p)) : files.concat(p);
    }
  } catch {}
  return files;
}
