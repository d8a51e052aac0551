// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The load test's HTTP client: a GET over a kept-alive connection that is
// sent once more, on a new connection, where the server closed the
// connection just as the request went out, and what a failure was.

import http from 'node:http';

// The connections that have carried a whole answer: a request sent on one
// went out on a kept-alive connection.  Node's request.reusedSocket cannot
// say so: the agent sets it only where a free connection waits for the
// request, and a request queued while all maxSockets are busy (as each
// worker's next one is, sent before the agent has taken back the connection
// its last answer came on) is handed a connection that has served many,
// and still reads as new.
const served = new WeakSet();

// One GET; resolves with the status and body, or the error and whether the
// request went out on a kept-alive connection that had served one before
// and no byte of an answer came.
export function fetchOnce(agent, url) {
  return new Promise((resolve) => {
    let answered = false;
    let reused = false;
    // agent false: a connection of its own, closed after the answer.
    const request = http.get(url, { agent, timeout: 30_000 }, (response) => {
      answered = true;
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => {
        served.add(request.socket);
        resolve({ status: response.statusCode, body: Buffer.concat(chunks) });
      });
      response.on('error', (error) => resolve({ error, reused, answered }));
    });
    request.on('socket', (socket) => { reused = served.has(socket); });
    request.on('timeout', () => request.destroy(new Error('no answer within 30 s')));
    request.on('error', (error) => resolve({ error, reused, answered,
      stale: reused && !answered && error.code === 'ECONNRESET' }));
  });
}

// A server may close a kept-alive connection whenever it likes (Apache
// httpd's event MPM does when it runs short of workers); a request sent on
// it just then is lost with "socket hang up" before any answer.  As a
// browser does, such a request is sent once more, on a new connection, and
// counted; any other failure is the server's.
export async function fetchBytes(agent, url, counts) {
  const got = await fetchOnce(agent, url);
  if (!got.stale) return got;
  counts.retried += 1;
  const again = await fetchOnce(false, url);
  return again.error ? { ...again, sentAgain: true } : again;
}

export function describeFailure(got, want) {
  if (got.error) {
    const how = [got.error.code, got.reused ? 'on a kept-alive connection' : 'on a new connection',
      got.answered ? 'mid-answer' : 'before any answer', ...(got.sentAgain ? ['when sent again'] : [])];
    return `${got.error.message} (${how.filter(Boolean).join(', ')})`;
  }
  if (got.status !== 200) return `status ${got.status}`;
  return `${got.body.length} bytes that differ from the expected ${want.length}`;
}
