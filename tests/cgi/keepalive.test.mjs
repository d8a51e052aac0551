// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The load test's client against a small server on 127.0.0.1 that closes
// connections where a test tells it to: a request lost on a kept-alive
// connection the server closed is sent once more and counted, however Node's
// agent handed it that connection; a request lost on a new connection, or
// an answer cut short, is a failure and is not sent again.

import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import { describeFailure, fetchBytes } from './keepalive.mjs';

const page = Buffer.from('the page\n');

// A server whose answer to request number `request` (from 0) on connection
// number `connection` (from 0) is what doing(connection, request) says:
// 'answer' (kept alive), 'close' (closed unanswered) or 'cut' (the head and
// half the body, then closed).
async function closingServer(doing) {
  let connections = 0;
  const server = net.createServer((socket) => {
    const connection = connections++;
    let requests = 0;
    let pending = '';
    socket.on('data', (chunk) => {
      pending += chunk.toString('latin1');
      for (let end; (end = pending.indexOf('\r\n\r\n')) >= 0;) {
        pending = pending.slice(end + 4);
        const what = doing(connection, requests++);
        const head = `HTTP/1.1 200 OK\r\nContent-Length: ${page.length}\r\nConnection: keep-alive\r\n\r\n`;
        if (what === 'answer') socket.write(Buffer.concat([Buffer.from(head), page]));
        else if (what === 'cut') socket.end(Buffer.concat([Buffer.from(head), page.subarray(0, 4)]));
        else socket.end();
      }
    });
    socket.on('error', () => {});
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, connections: () => connections,
    close: () => new Promise((resolve) => { server.close(resolve); }) };
}

describe('the load client', () => {
  const agents = [];
  after(() => { for (const agent of agents) agent.destroy(); });
  const newAgent = () => {
    const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
    agents.push(agent);
    return agent;
  };

  // The second request goes out on the first one's connection, which the
  // server then closes unanswered.  Sent while the first is in flight, it
  // waits in the agent's queue and gets the connection from there, where
  // request.reusedSocket stays false; sent after, it takes it from the
  // agent's free connections, where reusedSocket is true.
  for (const [how, together] of [['queued in the agent', true], ['from the free connections', false]]) {
    test(`a request lost on a kept-alive connection is sent again, ${how}`, async () => {
      const server = await closingServer((connection, request) => (connection === 0 && request === 1 ? 'close' : 'answer'));
      try {
        const agent = newAgent();
        const counts = { retried: 0 };
        let got;
        if (together) {
          got = await Promise.all([fetchBytes(agent, server.url, counts), fetchBytes(agent, server.url, counts)]);
        } else {
          got = [await fetchBytes(agent, server.url, counts)];
          await new Promise((resolve) => { setImmediate(resolve); });
          got.push(await fetchBytes(agent, server.url, counts));
        }
        for (const answer of got) {
          assert.equal(answer.error, undefined, answer.error && describeFailure(answer, page));
          assert.deepEqual(answer.body, page);
        }
        assert.equal(counts.retried, 1);
        assert.equal(server.connections(), 2);
      } finally {
        await server.close();
      }
    });
  }

  // A request that reached the server and got part of an answer may have
  // done its work: even on a kept-alive connection it is not sent again.
  const failures = [
    ['a request a server closes on a new connection', 0, () => 'close',
      /socket hang up \(ECONNRESET, on a new connection, before any answer\)/],
    ['an answer cut short on a kept-alive connection', 1, (connection, request) => (request === 1 ? 'cut' : 'answer'),
      /aborted \(ECONNRESET, on a kept-alive connection, mid-answer\)/],
  ];
  for (const [what, before, doing, message] of failures) {
    test(`${what} is a failure, not sent again`, async () => {
      const server = await closingServer(doing);
      try {
        const agent = newAgent();
        const counts = { retried: 0 };
        for (let i = 0; i < before; i += 1) {
          assert.deepEqual((await fetchBytes(agent, server.url, counts)).body, page);
          await new Promise((resolve) => { setImmediate(resolve); });
        }
        const got = await fetchBytes(agent, server.url, counts);
        assert.ok(got.error, 'an answer came');
        assert.match(describeFailure(got, page), message);
        assert.equal(counts.retried, 0);
        assert.equal(server.connections(), 1);
      } finally {
        await server.close();
      }
    });
  }
});
