// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// A bounded load test on loopback, for each server that serve.sh starts:
// the settings form asked for REQUESTS times with CONCURRENCY requests at
// once over keep-alive connections, and then, under a second serve.sh of the
// same server and configuration whose settings.cgi is the empty script
// (empty.cgi), the same again.  Every answer must be status 200 with exactly
// the expected bytes; afterwards the error logs must hold no fault, no
// script may have written to standard error, and serve.sh, stopped, must
// leave nothing running.  A request lost as the server closed the kept-alive
// connection it went out on is sent again, as browsers do, and counted.
// The rates are printed, not checked: their ratio
// shows what the program's pieces cost a real page.  So does the CPU time
// per page of the server's own processes, and of the scripts (with the
// programs they run) where the kernel counts it: Apache's CGI daemon and
// fcgiwrap ignore SIGCHLD, and the time of a child reaped that way is lost.
//
//   node tests/cgi/load.mjs
//   HTMLPIECES_PROGRAM       the program (default build/release/sys.exe)
//   HTMLPIECES_SERVERS       the servers (default "lighttpd apache2 nginx")
//   HTMLPIECES_LOAD_REQUESTS requests per page (default 20000)
//   HTMLPIECES_LOAD_CONCURRENCY  requests at once (default 32)

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { servers, startServer } from './server.mjs';
import { settingsPage } from './model.mjs';
import { describeFailure, fetchBytes } from './keepalive.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const program = process.env.HTMLPIECES_PROGRAM || 'build/release/sys.exe';
const requests = Number(process.env.HTMLPIECES_LOAD_REQUESTS || 20000);
const concurrency = Number(process.env.HTMLPIECES_LOAD_CONCURRENCY || 32);
const warmUp = 200;

// Asks for url count times, concurrency at once; returns the failures, the
// pages per second and the CPU milliseconds per page.
async function hammer(server, url, want, count) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: concurrency });
  const failures = [];
  const counts = { retried: 0 };
  let started = 0;
  async function worker() {
    while (started < count) {
      started += 1;
      const got = await fetchBytes(agent, url, counts);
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
  return { failures, retried: counts.retried, rate: count / seconds, seconds, serverMs: perPage('server'),
    scriptMs: perPage('scripts') };
}

// What is wrong with a server after its run: processes left, faults logged.
async function faultsOf(server) {
  const left = await server.settle();
  const faults = [
    ...left.map((p) => `process left behind: ${p}`),
    ...server.errorLogFaults().map((line) => `error log: ${line}`),
    ...(server.cgiStderr() ? [`standard error of a script: ${server.cgiStderr()}`] : []),
    ...(server.output ? [`serve.sh wrote: ${server.output}`] : []),
  ];
  const stopped = await server.stop();
  return [...faults, ...stopped.map((p) => `left running after serve.sh stopped: ${p}`)];
}

// The form, then the empty script, under one kind of server.
async function loadServer(kind) {
  const pages = [
    ['settings.cgi', settingsPage(), () => {}],
    ['empty.cgi', Buffer.from('x'), (docroot) => {
      fs.copyFileSync(path.join(here, 'empty.cgi'), path.join(docroot, 'settings.cgi'));
    }],
  ];
  const results = [];
  const faults = [];
  for (const [name, want, prepare] of pages) {
    const server = await startServer(kind, program, prepare);
    let result;
    try {
      const url = `${server.base}/settings.cgi`;
      await hammer(server, url, want, warmUp);
      result = await hammer(server, url, want, requests);
    } finally {
      faults.push(...(await faultsOf(server)));
    }
    results.push(result);
    console.log(`load: ${kind.padEnd(8)} ${name.padEnd(12)} ${requests} requests, ${concurrency} at once: ` +
      `${result.failures.length} failed, ${result.retried} sent again after a closed keep-alive ` +
      `connection, ${result.rate.toFixed(1)} pages/s ` +
      `(${result.seconds.toFixed(2)} s); CPU per page: ${kind} ${result.serverMs.toFixed(2)} ms, ` +
      `scripts ${result.scriptMs > 0 ? `${result.scriptMs.toFixed(2)} ms` : 'not counted'}`);
    for (const failure of [...new Set(result.failures)].slice(0, 5)) console.log(`  ${failure}`);
  }
  const [form, empty] = results;
  console.log(`load: ${kind.padEnd(8)} the settings form runs at ${(form.rate / empty.rate).toFixed(3)} ` +
    `times the empty script's rate (${form.rate.toFixed(1)} against ${empty.rate.toFixed(1)} pages/s)`);
  for (const fault of faults) console.log(`load: ${kind}: ${fault}`);
  return { failed: results.reduce((n, r) => n + r.failures.length, 0), asked: 2 * requests, faults,
    retried: results.reduce((n, r) => n + r.retried, 0) };
}

async function main() {
  let failed = 0;
  let passed = 0;
  let faults = 0;
  let retried = 0;
  for (const kind of servers) {
    const result = await loadServer(kind);
    failed += result.failed;
    passed += result.asked - result.failed;
    faults += result.faults.length;
    retried += result.retried;
  }
  console.log(`load: ${passed} passed, ${failed} failed; ${retried} sent again after a closed keep-alive connection`);
  return failed === 0 && faults === 0 && requests >= 1 && servers.length > 0 ? 0 : 1;
}

process.exitCode = await main();
