// A bounded load test on loopback: lighttpd serves the settings form and an
// empty CGI script, each asked for REQUESTS times with CONCURRENCY requests
// at once over keep-alive connections.  Every answer must be status 200 with
// exactly the expected bytes; afterwards the error log must hold no fault,
// no script may have written to standard error and no process may be left.
// The rates are printed, not checked: their ratio shows what the program's
// pieces cost a real page.  So does the CPU time per page of the scripts
// (with the programs they run) and of lighttpd, which starts every script.
//
//   node tests/cgi/load.mjs
//   HTMLPIECES_PROGRAM       the program (default build/release/sys.exe)
//   HTMLPIECES_LOAD_REQUESTS requests per page (default 20000)
//   HTMLPIECES_LOAD_CONCURRENCY  requests at once (default 32)

import http from 'node:http';
import { startServer } from './server.mjs';
import { settingsPage } from './model.mjs';

const program = process.env.HTMLPIECES_PROGRAM || 'build/release/sys.exe';
const requests = Number(process.env.HTMLPIECES_LOAD_REQUESTS || 20000);
const concurrency = Number(process.env.HTMLPIECES_LOAD_CONCURRENCY || 32);
const warmUp = 200;

function fetchBytes(agent, url) {
  return new Promise((resolve) => {
    const request = http.get(url, { agent, timeout: 30_000 }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, body: Buffer.concat(chunks) }));
      response.on('error', (error) => resolve({ error }));
    });
    request.on('timeout', () => request.destroy(new Error('no answer within 30 s')));
    request.on('error', (error) => resolve({ error }));
  });
}

function describeFailure(got, want) {
  if (got.error) return got.error.message;
  if (got.status !== 200) return `status ${got.status}`;
  return `${got.body.length} bytes that differ from the expected ${want.length}`;
}

// Asks for url count times, concurrency at once; returns the failures and
// the pages per second.
async function hammer(server, url, want, count) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: concurrency });
  const failures = [];
  let started = 0;
  async function worker() {
    while (started < count) {
      started += 1;
      const got = await fetchBytes(agent, url);
      if (got.error || got.status !== 200 || !got.body.equals(want)) {
        failures.push(describeFailure(got, want));
      }
    }
  }
  const cpuBefore = server.cpu();
  const begin = process.hrtime.bigint();
  await Promise.all(Array.from({ length: concurrency }, worker));
  const seconds = Number(process.hrtime.bigint() - begin) / 1e9;
  const cpuAfter = server.cpu();
  agent.destroy();
  const perPage = (key) => ((cpuAfter[key] - cpuBefore[key]) / count) * 1000;
  return { failures, rate: count / seconds, seconds, serverMs: perPage('server'),
    scriptMs: perPage('scripts') };
}

async function main() {
  const pages = [
    ['settings.cgi', settingsPage()],
    ['empty.cgi', Buffer.from('x')],
  ];
  const server = await startServer(program);
  const results = [];
  let faults = [];
  try {
    for (const [name, want] of pages) await hammer(server, `${server.base}/${name}`, want, warmUp);
    for (const [name, want] of pages) {
      const result = await hammer(server, `${server.base}/${name}`, want, requests);
      results.push({ name, ...result });
      console.log(`load: ${name.padEnd(12)} ${requests} requests, ${concurrency} at once: ` +
        `${result.failures.length} failed, ${result.rate.toFixed(1)} pages/s ` +
        `(${result.seconds.toFixed(2)} s); CPU per page: script ${result.scriptMs.toFixed(2)} ms, ` +
        `lighttpd ${result.serverMs.toFixed(2)} ms`);
      for (const failure of [...new Set(result.failures)].slice(0, 5)) console.log(`  ${failure}`);
    }
    const left = await server.settle();
    faults = [
      ...left.map((p) => `process left behind: ${p}`),
      ...server.errorLogFaults().map((line) => `error log: ${line}`),
      ...(server.cgiStderr() ? [`standard error of a script: ${server.cgiStderr()}`] : []),
      ...(server.output ? [`lighttpd wrote: ${server.output}`] : []),
    ];
  } finally {
    await server.stop();
  }
  const [form, empty] = results;
  console.log(`load: the settings form runs at ${(form.rate / empty.rate).toFixed(3)} times ` +
    `the empty script's rate (${form.rate.toFixed(1)} against ${empty.rate.toFixed(1)} pages/s)`);
  for (const fault of faults) console.log(`load: ${fault}`);
  const failed = results.reduce((n, r) => n + r.failures.length, 0);
  console.log(`load: ${results.length * requests - failed} passed, ${failed} failed`);
  return failed === 0 && faults.length === 0 && requests >= 1 ? 0 : 1;
}

process.exitCode = await main();
