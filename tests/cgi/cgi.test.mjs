// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The example CGI scripts served by examples/cgi/serve.sh under each server
// (lighttpd, Apache httpd, nginx with fcgiwrap) on 127.0.0.1: every page byte
// for byte against the model, and the same bytes under every server; nothing
// but the pages served; hostile form input shown as text with nothing run;
// long and oversized bodies; clients that leave in the middle of a page.
// Through all of it nothing may reach standard error or the server's error
// log, no process may be left behind, and serve.sh, stopped, must leave
// nothing running.
//
//   HTMLPIECES_PROGRAM   the program to serve (default build/release/sys.exe)
//   HTMLPIECES_SERVERS   the servers (default "lighttpd apache2 nginx")

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { examples, freePort, prepareServer, root, servers, serveScript, startServer } from './server.mjs';
import * as model from './model.mjs';

const program = process.env.HTMLPIECES_PROGRAM || 'build/release/sys.exe';
// A text file far larger than every buffer between the program and a client.
const bigText = 'a line of a long text file, shown in a PRE block\n'.repeat(1 << 20);
// The most of a body that the form handler reads.
const bodyLimit = 384 * 1024;

// Compares bytes and shows where they first differ.
function assertBytes(got, want, what) {
  if (got.equals(want)) return;
  let at = 0;
  while (at < got.length && at < want.length && got[at] === want[at]) at += 1;
  assert.fail(`${what}: bytes differ at ${at} of ${want.length} (got ${got.length}):\n` +
    `  want ${JSON.stringify(want.subarray(Math.max(0, at - 30), at + 40).toString('latin1'))}\n` +
    `  got  ${JSON.stringify(got.subarray(Math.max(0, at - 30), at + 40).toString('latin1'))}`);
}

// An HTTP answer read to the end of its connection: the status and the body,
// taken out of its chunks where it came chunked.
function parseAnswer(answer) {
  const split = answer.indexOf('\r\n\r\n');
  const head = answer.subarray(0, split).toString('latin1');
  let body = answer.subarray(split + 4);
  if (/^transfer-encoding: *chunked/im.test(head)) {
    const pieces = [];
    for (let at = 0; ;) {
      const end = body.indexOf('\r\n', at);
      const size = parseInt(body.subarray(at, end).toString('latin1'), 16);
      if (!(size > 0)) break;
      pieces.push(body.subarray(end + 2, end + 2 + size));
      at = end + 2 + size + 2;
    }
    body = Buffer.concat(pieces);
  }
  return { status: Number(/^HTTP\/1\.[01] (\d{3})/.exec(head)?.[1]), head, body };
}

// One request as written, with no client between that would tidy its path
// (headers, a line each, may be added to head); resolves with the status and
// the body, or rejects after ms.  paused(socket), where given, is called with
// the first bytes of the answer and the socket paused, and resolves when
// reading may go on.
function rawRequest(port, head, body = Buffer.alloc(0), { ms = 10_000, paused } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    socket.setTimeout(ms, () => socket.destroy(new Error(`${head.split('\r\n')[0]}: no answer in ${ms} ms`)));
    socket.once('error', reject);
    socket.once('connect', () => {
      socket.write(`${head}\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
      socket.write(body);
    });
    socket.on('data', (chunk) => {
      chunks.push(chunk);
      if (paused && chunks.length === 1) {
        socket.pause();
        socket.setTimeout(0);
        paused().then(() => {
          socket.setTimeout(ms);
          socket.resume();
        }, (error) => socket.destroy(error));
      }
    });
    socket.once('end', () => resolve(parseAnswer(Buffer.concat(chunks))));
  });
}

// body as a chunked request body, in pieces of size bytes.
function chunked(body, size) {
  const pieces = [];
  for (let at = 0; at < body.length; at += size) {
    const piece = body.subarray(at, at + size);
    pieces.push(Buffer.from(`${piece.length.toString(16)}\r\n`), piece, Buffer.from('\r\n'));
  }
  return Buffer.concat([...pieces, Buffer.from('0\r\n\r\n')]);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Ends when child has ended, or after ms; resolves with its exit code (or
// null when it was still running: it is then killed).
function exited(child, ms) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      resolve(null);
    }, ms);
    child.once('exit', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
    return undefined;
  });
}

// The pages each server answered, by address, for the comparison at the end.
const answered = new Map();

function serverSuite(kind) {
  let server;
  let marker;

  before(async () => {
    server = await startServer(kind, program, (docroot) => {
      fs.writeFileSync(path.join(docroot, 'texts', 'big.txt'), bigText);
      // What an editor or a careless copy leaves in the folder.
      for (const name of ['settings.cgi~', 'save.cgi.bak', '.save.cgi.swp', '#show.cgi#']) {
        fs.copyFileSync(path.join(docroot, 'save.cgi'), path.join(docroot, name));
      }
      fs.mkdirSync(path.join(docroot, 'old'));
      fs.copyFileSync(path.join(docroot, 'settings.cgi'), path.join(docroot, 'old', 'settings.cgi'));
    });
    marker = path.join(server.state, 'ran');
  });

  after(async () => {
    if (server) await server.stop();
  });

  async function get(url, init) {
    const response = await fetch(`${server.base}/${url}`, { redirect: 'manual', ...init });
    return { status: response.status, type: response.headers.get('content-type'),
      body: Buffer.from(await response.arrayBuffer()) };
  }

  // Sends form (fields, or the body's text as it is) as a form's POST.
  function post(url, form) {
    const body = typeof form === 'string' ? form : new URLSearchParams(form).toString();
    return get(url, { method: 'POST', body,
      headers: { 'content-type': 'application/x-www-form-urlencoded' } });
  }

  const text = (name) => fs.readFileSync(path.join(server.docroot, 'texts', name));

  describe('the example pages', () => {
    test('each page is exactly what its script composes', async () => {
      const pages = [
        ['settings.cgi', 'text/html; charset=Shift_JIS', model.settingsPage()],
        ['', 'text/html; charset=Shift_JIS', model.settingsPage()],
        ['show.cgi?name=notes', 'text/html; charset=UTF-8', model.showPage('notes', text('notes.txt'))],
        ['notice.cgi', 'text/html; charset=UTF-8', model.noticePage(text('notice.txt'))],
        ['save.cgi', 'text/html; charset=UTF-8', model.savePage({})],
        ['save.cgi?align=LEFT&txtdec=underline+wavy', 'text/html; charset=UTF-8',
          model.savePage({ align: 'LEFT', txtdec: 'underline wavy' })],
      ];
      for (const [url, type, want] of pages) {
        const got = await get(url);
        assert.equal(got.status, 200, url);
        assert.equal(got.type, type, url);
        assertBytes(got.body, want, url);
        if (!answered.has(url)) answered.set(url, new Map());
        answered.get(url).set(kind, got.body);
      }
    });

    test('the form handler answers a POST of the form', async () => {
      const values = { body: 'VLINK', align: 'RIGHT', valign: 'MIDDLE', intype: 'DATETIME-LOCAL',
        txtdec: 'underline solid', comment: 'こんにちは、世界' };
      const got = await post('save.cgi', values);
      assert.equal(got.status, 200);
      assertBytes(got.body, model.savePage(values), 'save.cgi');
    });

    test('show.cgi takes only plain names of files that exist', async () => {
      const refused = ['', 'name=', 'name=missing', 'name=../../etc/passwd', 'name=NOTES',
        'name=notes%2F..', 'name=notes&x=1', 'name=notes.txt', 'name=a;b', 'name=$(id)',
        'x=notes'];
      for (const query of refused) {
        const got = await get(`show.cgi?${query}`);
        assert.equal(got.status, 404, query);
        assertBytes(got.body, model.notFound, query);
      }
    });
  });

  describe('nothing but the pages', () => {
    test('no other address shows a file of the folder', async () => {
      // Files of the folder, each by its longest line, which no error page holds.
      const files = ['lighttpd.conf', 'apache2.conf', 'nginx.conf', 'serve.sh', 'save.cgi',
        'site/nginx.conf', 'texts/notes.txt'];
      const lines = files.map((f) => fs.readFileSync(path.join(server.docroot, f), 'utf8').split('\n')
        .reduce((a, b) => (b.length > a.length ? b : a)));
      const addresses = ['/', '/lighttpd.conf', '/serve.sh', '/htmlpieces', '/settings.cgi',
        '/htmlpieces/lighttpd.conf', '/htmlpieces/apache2.conf', '/htmlpieces/nginx.conf',
        '/htmlpieces/serve.sh', '/htmlpieces/site/', '/htmlpieces/site/nginx.conf',
        '/htmlpieces/texts/', '/htmlpieces/texts/notes.txt', '/htmlpieces/settings.cgi~',
        '/htmlpieces/save.cgi.bak', '/htmlpieces/.save.cgi.swp', '/htmlpieces/%23show.cgi%23',
        '/htmlpieces/old/settings.cgi', '/htmlpieces/settings.cgi/extra', '/htmlpieces/SAVE.CGI',
        '/htmlpieces/texts/../serve.sh', '/htmlpieces/%2e%2e/htmlpieces/lighttpd.conf',
        '/htmlpieces/texts/%2E%2E/lighttpd.conf', '/htmlpieces//serve.sh',
        '/htmlpieces/%73erve.sh', '/htmlpieces/./nginx.conf', '/htmlpieces/empty.cgi'];
      for (const address of addresses) {
        const got = await rawRequest(server.port, `GET ${address} HTTP/1.1`);
        assert.ok([403, 404].includes(got.status), `${address}: status ${got.status}`);
        for (const line of lines) {
          assert.ok(!got.body.includes(line), `${address} showed ${JSON.stringify(line)}`);
        }
      }
    });
  });

  describe('hostile form input', () => {
    // Each is sent as the comment, and as every other field at once.
    const hostile = [
      '<script>alert(1)</script>',
      '"double" and \'single\' quotes',
      'Tom & Jerry &amp; &lt;',
      '100% of %s and %d and %n',
      'a; touch MARK; b',
      '$(touch MARK)',
      '`touch MARK`',
      '\'; touch MARK; \'',
      '" onmouseover="alert(1)',
      '</P></DIV><IMG SRC=x ONERROR=alert(1)>',
      'line one\nline two',
      '\\ backslash \\n and ${HOME}',
      '日本語と <b>太字</b>',
    ];
    const fields = ['body', 'align', 'valign', 'intype', 'txtdec'];

    test('every value is shown as text and nothing runs', async () => {
      for (const raw of hostile) {
        const value = raw.replaceAll('MARK', marker);
        for (const form of [{ comment: value }, Object.fromEntries(fields.map((f) => [f, value]))]) {
          const got = await post('save.cgi', form);
          assert.equal(got.status, 200, raw);
          assertBytes(got.body, model.savePage(form), `POST ${JSON.stringify(form)}`);
          // lighttpd refuses an address with a control character in it.
          if (!value.includes('\n')) {
            const query = await get(`save.cgi?${new URLSearchParams(form)}`);
            assertBytes(query.body, model.savePage(form), `GET ${JSON.stringify(form)}`);
          }
        }
        assert.ok(!fs.existsSync(marker), `${raw} ran a command`);
      }
    });

    test('odd percent signs stay as they are; a field sent twice counts once', async () => {
      // The raw form text, and the values the handler must decode from it.
      const cases = [
        ['comment=100%25', { comment: '100%' }],
        ['comment=%zz%4', { comment: '%zz%4' }],
        ['comment=%%41+b%2b', { comment: '%A b+' }],
        ['comment=%3c%3E', { comment: '<>' }],
        ['comment=a%26b%3Dc&body=x', { comment: 'a&b=c', body: 'x' }],
        ['align=LEFT&align=RIGHT', { align: 'LEFT' }],
      ];
      for (const [form, values] of cases) {
        const got = await get(`save.cgi?${form}`);
        assertBytes(got.body, model.savePage(values), form);
      }
    });

    test('characters a client sent as they are, not as %XX, are escaped too', async () => {
      const cases = [
        ['comment=<i>"it\'s"</i>&align=%3Cb%3E', { comment: '<i>"it\'s"</i>', align: '<b>' }],
        ['comment=%<%3<%2\'%"', { comment: '%<%3<%2\'%"' }],
        ['comment=<%3C>%3e"%22\'%27', { comment: '<<>>""\'\'' }],
      ];
      for (const [form, values] of cases) {
        const got = await post('save.cgi', form);
        assertBytes(got.body, model.savePage(values), form);
      }
    });
  });

  describe('long bodies', () => {
    test('a 100 KiB field is shown whole; one too long to pass on is refused', async () => {
      const long = `${'x'.repeat(100 * 1024 - 40)}<script>&"'; $(touch ${marker})`;
      const got = await post('save.cgi', { comment: long });
      assert.equal(got.status, 200);
      assertBytes(got.body, model.savePage({ comment: long }), '100 KiB comment');

      // Escaped, 100 KiB of "<" is 400 KiB: more than one operand can hold.
      const refused = await post('save.cgi', { comment: '<'.repeat(100 * 1024) });
      assert.equal(refused.status, 413);
      assertBytes(refused.body, model.tooLongPage(), '100 KiB of <');
      assert.ok(!fs.existsSync(marker), 'the long field ran a command');
    });

    test('a body over the handler\'s limit, up to 1 MiB, is refused with 413', async () => {
      for (const size of [bodyLimit + 1, 1024 * 1024]) {
        const form = `comment=${'%41'.repeat(size)}`.slice(0, size);
        assert.equal(Buffer.byteLength(form), size);
        const got = await post('save.cgi', form);
        assert.equal(got.status, 413, `${size} bytes`);
        assertBytes(got.body, model.tooLongPage(), `${size} bytes`);
      }
    });
  });

  // What the servers pass on as the client sent it: the digits of a length,
  // and the method.
  describe('lengths and methods', () => {
    // Keeps what a server answered for the comparison of every server.
    const keep = (what, bytes) => {
      if (!answered.has(what)) answered.set(what, new Map());
      answered.get(what).set(kind, bytes);
    };
    const form = 'align=LEFT&body=AB';

    test('a Content-Length with leading zeros is its number', async () => {
      const cases = [
        ['0000018', form, model.savePage({ align: 'LEFT', body: 'AB' })],
        ['018', form, model.savePage({ align: 'LEFT', body: 'AB' })],
        ['0000000', '', model.savePage({})],
      ];
      for (const [length, body, want] of cases) {
        const got = await rawRequest(server.port, 'POST /htmlpieces/save.cgi HTTP/1.1\r\n' +
          `Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ${length}`, Buffer.from(body));
        assert.equal(got.status, 200, `Content-Length: ${length}`);
        assertBytes(got.body, want, `Content-Length: ${length}`);
        keep(`POST, Content-Length: ${length}`, got.body);
      }
    });

    test('a method other than GET, HEAD and POST is refused with 405 and the methods allowed', async () => {
      const cases = [
        ['PUT', form], ['DELETE', form], ['PATCH', form], ['OPTIONS', form], ['DELETE', ''],
        ['PUT', 'comment='.padEnd(200 * 1024, 'x')],
      ];
      for (const [method, body] of cases) {
        const what = `${method} with ${body.length} bytes`;
        const length = body ? `\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: ${body.length}` : '';
        const got = await rawRequest(server.port, `${method} /htmlpieces/save.cgi HTTP/1.1${length}`, Buffer.from(body));
        assert.equal(got.status, 405, what);
        const allow = /^allow: *(.*?)\r?$/im.exec(got.head)?.[1];
        assert.equal(allow, model.allowed, `${what}: the Allow line`);
        assertBytes(got.body, model.methodNotAllowed, what);
        keep(what, model.bytes(`Allow: ${allow}\n`, got.body));
      }
    });

    test('HEAD is answered as GET is, without the page', async () => {
      const got = await rawRequest(server.port, 'HEAD /htmlpieces/save.cgi?align=LEFT HTTP/1.1');
      assert.equal(got.status, 200);
      assert.match(got.head, /^content-type: text\/html; charset=UTF-8\r?$/im);
      assert.equal(got.body.length, 0);
    });
  });

  describe('chunked bodies', () => {
    // The form as a client that does not say its length first sends it.
    const postChunked = (form) => rawRequest(server.port, 'POST /htmlpieces/save.cgi HTTP/1.1\r\n' +
      'Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked',
    chunked(Buffer.from(form), 4000));

    test('a chunked form is answered as one of known length, up to the same limit', async () => {
      const values = { body: 'LINK', align: 'CENTER', comment: '<b>チャンク</b> & "more"' };
      const comment = 'x'.repeat(100 * 1024);
      const atLimit = `comment=${comment}&unused=`.padEnd(bodyLimit, 'y');
      const cases = [
        ['a few fields', new URLSearchParams(values).toString(), 200, model.savePage(values)],
        ['a body of the limit', atLimit, 200, model.savePage({ comment })],
        ['a body one byte over', `${atLimit}y`, 413, model.tooLongPage()],
        ['a body of 1 MiB', atLimit.padEnd(1024 * 1024, 'y'), 413, model.tooLongPage()],
      ];
      for (const [what, form, status, want] of cases) {
        const got = await postChunked(form);
        assert.equal(got.status, status, what);
        assertBytes(got.body, want, `chunked, ${what}`);
        const url = `POST chunked, ${what}`;
        if (!answered.has(url)) answered.set(url, new Map());
        answered.get(url).set(kind, got.body);
      }
    });
  });

  describe('idle and slow clients', () => {
    // Opens count connections that send a request's first line and stop
    // there (as a slow-client attack does); resolves once all are open.
    function idleConnections(count) {
      return Promise.all(Array.from({ length: count }, () => new Promise((resolve, reject) => {
        const socket = net.connect(server.port, '127.0.0.1');
        socket.once('error', reject);
        socket.once('connect', () => {
          socket.on('error', () => {});
          socket.write('GET /htmlpieces/settings.cgi HTTP/1.1\r\n');
          resolve(socket);
        });
      })));
    }

    // Apache httpd, with Debian's request time-outs, closes a connection
    // that sends no header in 20 s; without them it holds it for 60 s.
    test('600 idle connections leave a real request answered', { timeout: 60_000 }, async () => {
      // Apache httpd says so, rightly.
      server.allow(/\[mpm_event:error\] .* AH00484: server reached MaxRequestWorkers setting/);
      const idle = await idleConnections(600);
      try {
        const begin = Date.now();
        const got = await rawRequest(server.port, 'GET /htmlpieces/settings.cgi HTTP/1.1', undefined,
          { ms: 35_000 });
        console.log(`# ${kind}: answered in ${Date.now() - begin} ms with 600 idle connections`);
        assert.equal(got.status, 200);
        assertBytes(got.body, model.settingsPage(), 'settings.cgi beside 600 idle connections');
      } finally {
        for (const socket of idle) socket.destroy();
      }
    });

    // A page written by the script as the client reads it: one that stops
    // reading holds the script back, and then gets every byte.
    test('a page larger than every buffer waits for a slow client, and arrives whole', async () => {
      let held = [];
      const got = await rawRequest(server.port, 'GET /htmlpieces/show.cgi?name=big HTTP/1.1', undefined,
        { paused: async () => {
          await sleep(1500);
          held = server.leftovers();
        } });
      assert.notDeepEqual(held, [], 'the script ran to its end while the client read nothing');
      assert.equal(got.status, 200);
      assertBytes(got.body, model.showPage('big', Buffer.from(bigText)), 'show.cgi?name=big, read slowly');
      assert.deepEqual(await server.settle(), []);
    });
  });

  describe('clients that leave', () => {
    // Sends a request, reads the first bytes of the answer, and goes away.
    function leaveEarly(url) {
      return new Promise((resolve, reject) => {
        const socket = net.connect(server.port, '127.0.0.1');
        socket.setTimeout(5000, () => socket.destroy(new Error(`${url}: no answer`)));
        socket.once('error', reject);
        socket.once('connect', () => {
          socket.write(`GET /htmlpieces/${url} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`);
        });
        socket.once('data', (chunk) => {
          socket.destroy();
          resolve(chunk);
        });
      });
    }

    test('a client that disconnects mid-page leaves no process behind', async () => {
      for (let i = 0; i < 8; i += 1) {
        const first = await leaveEarly('show.cgi?name=big');
        assert.match(first.toString('latin1'), /^HTTP\/1\.1 200 OK/);
      }
      // Some leave before the answer has started, in the middle of the form.
      await Promise.all(Array.from({ length: 16 }, () => leaveEarly('settings.cgi')));
      assert.deepEqual(await server.settle(), []);
    });
  });

  describe('the server', () => {
    test('logged no fault and no script wrote to standard error', async () => {
      assert.deepEqual(await server.settle(), []);
      assert.deepEqual(server.errorLogFaults(), []);
      assert.equal(server.cgiStderr(), '');
      assert.equal(server.serverStderr(), '');
      assert.equal(server.output, '');
    });

    test('serve.sh said in one line what it started and where its logs are', () => {
      const started = { lighttpd: 'lighttpd', apache2: 'Apache httpd', nginx: 'nginx and fcgiwrap' };
      assert.match(server.line, new RegExp(`^serve\\.sh: ${started[kind]} on ` +
        `http://127\\.0\\.0\\.1:${server.port}/htmlpieces/ .*; logs in ${server.state}\\n$`));
    });

    test('serve.sh, sent SIGINT, stops everything it started and leaves only its logs', async () => {
      assert.ok(server.sessions.size >= 1, 'serve.sh started nothing that could be seen');
      assert.deepEqual(await server.stopped('SIGINT'), []);
      assert.equal(server.serverStderr(), '', 'what the server wrote to standard error');
      const logs = ['cgi-stderr.log', 'error.log', 'server-stderr.log'];
      assert.deepEqual(fs.readdirSync(server.state).filter((f) => !logs.includes(f)), [], server.state);
    });
  });
}

// serve.sh itself, started and stopped as a user would: each case a serve.sh
// of its own.
function serveSuite(kind) {
  // The pages answer, under a server started with options.
  async function served(options, signal = 'SIGINT') {
    const server = await startServer(kind, program, () => {}, options);
    try {
      const got = await fetch(`${server.base}/save.cgi?comment=%3C%5C%3E`);
      assert.equal(got.status, 200);
      assertBytes(Buffer.from(await got.arrayBuffer()), model.savePage({ comment: '<\\>' }), 'save.cgi');
      assert.deepEqual(await server.stopped(signal), [], `serve.sh, sent ${signal}`);
      return server;
    } finally {
      await server.stop();
    }
  }

  test('sent SIGHUP or SIGTERM, it stops everything it started, as on SIGINT', async () => {
    // A closed terminal sends SIGHUP.
    for (const signal of ['SIGHUP', 'SIGTERM']) await served({}, signal);
  });

  test('it serves a folder whose path holds a backslash, & and |', async () => {
    await served({ name: 'a\\nb\\1&c|d-' });
  });

  test('a folder it made for its state is gone once it stops', async () => {
    const server = await prepareServer(kind, program, () => {}, { ownState: true });
    try {
      assert.ok(await server.launch(), `serve.sh ${kind} did not start:\n${server.output}`);
      assert.match(server.line, /logs in .*\/htmlpieces-serve\.[^/]* \(removed when it stops\)\n$/);
      assert.deepEqual(await server.stopped('SIGINT'), []);
      assert.deepEqual(fs.readdirSync(server.tmp), []);
    } finally {
      await server.stop();
    }
  });

  // As root, the servers run as www-data, who cannot reach a checkout that
  // only root can read: serve.sh says so, and leaves nothing behind.
  test('as root, with a folder only root can read, it refuses and makes nothing',
    { skip: process.getuid() !== 0 && 'not root' }, async () => {
      const server = await prepareServer(kind, program, () => {}, { ownState: true });
      try {
        fs.chmodSync(server.folder, 0o700);
        const child = spawn(serveScript, [kind], { cwd: server.folder, stdio: ['ignore', 'pipe', 'pipe'],
          env: { ...process.env, HTMLPIECES_PORT: String(await freePort()), HTMLPIECES_ROOT: server.docroot,
            HTMLPIECES_SYS: server.program, TMPDIR: server.tmp } });
        let output = '';
        child.stderr.on('data', (c) => { output += c; });
        assert.equal(await exited(child, 20_000), 1);
        assert.match(output, /^serve\.sh: www-data cannot read .* or run .*\n$/);
        assert.deepEqual(fs.readdirSync(server.tmp), []);
      } finally {
        await server.stop();
      }
    });

  // A pid file left by a server that was killed, in a state folder used
  // again, while the port is another program's: the server cannot start,
  // and serve.sh must not say that it did.
  test('with a stale pid file and the port taken it says the server did not start', async () => {
    const server = await prepareServer(kind, program);
    const holder = net.createServer();
    try {
      const port = await freePort();
      await new Promise((resolve) => holder.listen(port, '127.0.0.1', resolve));
      for (const name of ['lighttpd.pid', 'apache2.pid', 'nginx.pid']) {
        fs.writeFileSync(path.join(server.state, name), '999999\n');
      }
      const child = spawn(serveScript, [kind], { cwd: server.folder, stdio: ['ignore', 'pipe', 'pipe'],
        env: { ...process.env, HTMLPIECES_PORT: String(port), HTMLPIECES_ROOT: server.docroot,
          HTMLPIECES_STATE: server.state, HTMLPIECES_SYS: server.program } });
      let output = '';
      child.stdout.on('data', (c) => { output += c; });
      child.stderr.on('data', (c) => { output += c; });
      const code = await exited(child, 20_000);
      assert.notEqual(code, null, 'serve.sh still ran after 20 s');
      assert.doesNotMatch(output, /on http:\/\/127\.0\.0\.1/, 'serve.sh said the server started');
      assert.match(output, /did not start/);
      assert.notEqual(code, 0);
    } finally {
      holder.close();
      await server.stop();
    }
  });

  // What each server says when its port is taken, before it opens its
  // error log.
  const cannotBind = {
    lighttpd: (port) => `can't bind to socket: 127.0.0.1:${port}: Address already in use`,
    apache2: (port) => `could not bind to address 127.0.0.1:${port}`,
    nginx: (port) => `bind() to 127.0.0.1:${port} failed (98: Address already in use)`,
  };

  test('a server that cannot start: the folder it made stays, and what the server said is shown', async () => {
    const server = await prepareServer(kind, program, () => {}, { ownState: true });
    const holder = net.createServer();
    try {
      const port = await freePort();
      await new Promise((resolve) => holder.listen(port, '127.0.0.1', resolve));
      const child = spawn(serveScript, [kind], { cwd: server.folder, stdio: ['ignore', 'pipe', 'pipe'],
        env: { ...process.env, HTMLPIECES_PORT: String(port), HTMLPIECES_ROOT: server.docroot,
          HTMLPIECES_SYS: server.program, TMPDIR: server.tmp } });
      let output = '';
      child.stdout.on('data', (c) => { output += c; });
      child.stderr.on('data', (c) => { output += c; });
      assert.equal(await exited(child, 20_000), 1, output);
      const kept = / did not start; the logs are kept in (.*)\n$/.exec(output)?.[1];
      assert.ok(kept, `serve.sh did not say where the logs are:\n${output}`);
      assert.equal(path.dirname(kept), server.tmp);
      assert.deepEqual(fs.readdirSync(server.tmp), [path.basename(kept)]);
      const said = fs.readFileSync(path.join(kept, 'server-stderr.log'), 'utf8');
      assert.ok(said.includes(cannotBind[kind](port)), `server-stderr.log:\n${said}`);
      assert.ok(output.includes(said.trimEnd().split('\n').pop()), `serve.sh did not show it:\n${output}`);
      // Only the logs: no socket, no configuration, no empty folder.
      const logs = ['cgi-stderr.log', 'error.log', 'server-stderr.log'];
      assert.deepEqual(fs.readdirSync(kept).filter((f) => !logs.includes(f)), []);
    } finally {
      holder.close();
      await server.stop();
    }
  });

  // nginx asks fcgiwrap's socket for each request, and answers 502 while
  // there is none: serve.sh starts nginx, and says it serves, only once
  // fcgiwrap listens, however late (here, an fcgiwrap that takes 1.5 s).
  test('a page is served as soon as serve.sh says so, however late fcgiwrap listens',
    { skip: kind !== 'nginx' && 'fcgiwrap serves nginx alone' }, async () => {
      const real = spawnSync('sh', ['-c', 'PATH=$PATH:/usr/sbin:/sbin command -v fcgiwrap'],
        { encoding: 'utf8' }).stdout.trim();
      const server = await prepareServer(kind, program, (docroot) => {
        const slow = path.join(path.dirname(docroot), 'bin', 'fcgiwrap');
        fs.writeFileSync(slow, `#!/bin/sh\nsleep 1.5\nexec ${real} "$@"\n`, { mode: 0o755 });
      }, { name: 'slow-fcgiwrap', pathFirst: 'bin' });
      try {
        assert.ok(await server.launch(), `serve.sh ${kind} did not start:\n${server.output}`);
        const got = await fetch(`${server.base}/save.cgi?align=LEFT`);
        assert.equal(got.status, 200);
        assertBytes(Buffer.from(await got.arrayBuffer()), model.savePage({ align: 'LEFT' }), 'save.cgi');
        assert.deepEqual(await server.stopped('SIGINT'), []);
      } finally {
        await server.stop();
      }
    });
}


for (const kind of servers) describe(kind, () => serverSuite(kind));
for (const kind of servers) describe(`serve.sh ${kind}`, () => serveSuite(kind));

describe('every server', () => {
  test('answers each page with the same bytes', { skip: servers.length < 2 }, () => {
    assert.ok(answered.size > 0, 'no page was asked for');
    for (const [url, bodies] of answered) {
      assert.deepEqual([...bodies.keys()], servers, url);
      const [first, ...others] = servers;
      for (const other of others) assertBytes(bodies.get(other), bodies.get(first), `${url}, ${other}`);
    }
  });
});

// The form handler run as the servers run it, with nothing in between.
describe('save.cgi on its own', () => {
  // Runs save.cgi with env and the pieces of input on its standard input
  // (closed after them when end is set); resolves with what it wrote, the
  // CPU seconds it and what it ran took, and whether a piece found no reader.
  function runSave(env, input, { end = false } = {}) {
    return new Promise((resolve, reject) => {
      const child = spawn('/bin/sh', ['-c', '"$0"; times >&3', path.join(examples, 'save.cgi')], {
        cwd: examples, detached: true, stdio: ['pipe', 'pipe', 'pipe', 'pipe'],
        env: { PATH: '/usr/bin:/bin', REQUEST_METHOD: 'POST', HTMLPIECES_SYS: path.resolve(root, program),
          ...env } });
      const out = [];
      const err = [];
      const times = [];
      let killed = false;
      const timer = setTimeout(() => {
        killed = true;
        process.kill(-child.pid, 'SIGKILL');
      }, 5000);
      child.stdout.on('data', (c) => out.push(c));
      child.stderr.on('data', (c) => err.push(c));
      child.stdio[3].on('data', (c) => times.push(c));
      child.once('error', reject);
      child.once('close', () => {
        clearTimeout(timer);
        // times: the shell's user and system time, then its children's.
        const t = [...Buffer.concat(times).toString().matchAll(/(\d+)m([\d.]+)s/g)]
          .map((m) => Number(m[1]) * 60 + Number(m[2]));
        resolve({ killed, stdout: Buffer.concat(out), stderr: Buffer.concat(err).toString(),
          cpu: t.length === 4 ? t[2] + t[3] : NaN, unread });
      });
      let unread = false;
      child.stdin.on('error', () => { unread = true; });
      // The body, in pieces some time apart; the standard input stays open,
      // as a server may leave it, unless end is set: only a handler that
      // reads no more than it is told ends.
      let delay = 0;
      for (const piece of input) setTimeout(() => child.stdin.write(piece), (delay += 50));
      if (end) setTimeout(() => child.stdin.end(), (delay += 50));
    });
  }

  const page = (values) => model.bytes('Content-Type: text/html; charset=UTF-8\n\n', model.savePage(values));

  const refused = model.bytes('Status: 413 Content Too Large\nContent-Type: text/html; charset=UTF-8\n\n',
    model.tooLongPage());

  test('a body over the limit is refused, and read no further than its length', async () => {
    for (const length of [bodyLimit + 1, 1024 * 1024]) {
      const body = 'comment=x'.padEnd(length, 'x');
      const got = await runSave({ CONTENT_LENGTH: String(length) },
        [body.slice(0, 1000), body.slice(1000), '&more=after the body']);
      assert.ok(!got.killed, `CONTENT_LENGTH=${length}: waited for more than the body`);
      assert.equal(got.stderr, '', `CONTENT_LENGTH=${length}`);
      assertBytes(got.stdout, refused, `CONTENT_LENGTH=${length}`);
    }
    // No server passes a length this long on; nothing is read.
    const got = await runSave({ CONTENT_LENGTH: '99999999999999999999999' }, []);
    assert.ok(!got.killed, 'waited for a body of 99999999999999999999999 bytes');
    assert.equal(got.stderr, '');
    assertBytes(got.stdout, refused, 'CONTENT_LENGTH=99999999999999999999999');
  });

  test('it reads CONTENT_LENGTH bytes and no more, however they arrive', async () => {
    const form = 'align=LEFT&comment=%E6%97%A5%E6%9C%AC';
    const got = await runSave({ CONTENT_LENGTH: String(form.length) },
      [form.slice(0, 5), form.slice(5, 21), `${form.slice(21)}&body=ignored`]);
    assert.ok(!got.killed, 'waited for more than CONTENT_LENGTH');
    assert.equal(got.stderr, '');
    assertBytes(got.stdout, model.bytes('Content-Type: text/html; charset=UTF-8\n\n',
      model.savePage({ align: 'LEFT', comment: '日本' })), form);
  });

  test('with no CONTENT_LENGTH it reads the body to its end, within the same limit', async () => {
    const comment = 'x'.repeat(100 * 1024);
    const atLimit = `comment=${comment}&unused=`.padEnd(bodyLimit, 'y');
    const cases = [
      ['no body', [], page({})],
      ['a form in pieces', ['align=LE', 'FT&comment=%E6%97', '%A5%E6%9C%AC'], page({ align: 'LEFT', comment: '日本' })],
      // printf 'body=abc\n' | REQUEST_METHOD=POST sh save.cgi: the newline is the value's.
      ['a body that ends in a newline', ['body=abc\n'], page({ body: 'abc\n' })],
      ['a body that ends in newlines', ['align=LEFT&comment=a\n\n', '\n'], page({ align: 'LEFT', comment: 'a\n\n\n' })],
      ['a body of the limit', [atLimit.slice(0, 5000), atLimit.slice(5000)], page({ comment })],
      ['a body one byte over', [atLimit, 'y'], refused],
      ['a body of 1 MiB', [atLimit, 'y'.repeat(1024 * 1024 - bodyLimit)], refused],
    ];
    for (const [what, input, want] of cases) {
      const got = await runSave({}, input, { end: true });
      assert.ok(!got.killed, `${what}: did not end`);
      assert.equal(got.stderr, '', what);
      assert.ok(!got.unread, `${what}: the body was not read to its end`);
      assertBytes(got.stdout, want, what);
    }
  });

  test('a CONTENT_LENGTH with leading zeros is its number, however many', async () => {
    const form = 'align=LEFT&body=AB\n';
    const cases = [
      ['00000019', page({ align: 'LEFT', body: 'AB\n' })],
      [`${'0'.repeat(40)}19`, page({ align: 'LEFT', body: 'AB\n' })],
      ['0000018', page({ align: 'LEFT', body: 'AB' })],
      ['0000000', page({})],
      [`0000${bodyLimit + 1}`, refused],
    ];
    for (const [length, want] of cases) {
      const got = await runSave({ CONTENT_LENGTH: length },
        [form.padEnd(Number(length), '&'), '&comment=after the body']);
      assert.ok(!got.killed, `CONTENT_LENGTH=${length}: waited for more than its length`);
      assert.equal(got.stderr, '', `CONTENT_LENGTH=${length}`);
      assertBytes(got.stdout, want, `CONTENT_LENGTH=${length}`);
    }
  });

  test('a method other than GET, HEAD and POST gets 405, its body read to its length', async () => {
    const notAllowed = model.bytes('Status: 405 Method Not Allowed\nAllow: GET, HEAD, POST\n',
      'Content-Type: text/plain; charset=UTF-8\n\n', model.methodNotAllowed);
    const form = 'comment=x&align=LEFT';
    const cases = [
      ['PUT', { CONTENT_LENGTH: String(form.length) }, false],
      ['DELETE', { CONTENT_LENGTH: '0' }, false],
      ['PATCH', { CONTENT_LENGTH: `000${form.length}` }, false],
      ['OPTIONS', {}, true],
      ['post', { CONTENT_LENGTH: String(form.length) }, false],
      ['PUT', { CONTENT_LENGTH: String(bodyLimit + 1) }, false],
    ];
    for (const [method, env, end] of cases) {
      const what = `${method} ${JSON.stringify(env)}`;
      const body = 'CONTENT_LENGTH' in env ? form.padEnd(Number(env.CONTENT_LENGTH), 'x') : form;
      const got = await runSave({ REQUEST_METHOD: method, QUERY_STRING: 'align=RIGHT', ...env },
        [body, '&more=after the body'], { end });
      assert.ok(!got.killed, `${what}: waited for more than the body`);
      assert.equal(got.stderr, '', what);
      assert.ok(!got.unread, `${what}: the body was not read`);
      assertBytes(got.stdout, notAllowed, what);
    }
    // HEAD takes the query, as GET does (the server leaves out the page).
    for (const method of ['GET', 'HEAD']) {
      const got = await runSave({ REQUEST_METHOD: method, QUERY_STRING: 'align=RIGHT' }, []);
      assertBytes(got.stdout, page({ align: 'RIGHT' }), method);
    }
  });

  test('a CONTENT_LENGTH that is no number is no body: nothing is read', async () => {
    for (const length of ['-1', 'abc', '12abc', '+5', ' 5', '0x10']) {
      const got = await runSave({ CONTENT_LENGTH: length }, ['comment=read']);
      assert.ok(!got.killed, `CONTENT_LENGTH=${JSON.stringify(length)}: waited for a body`);
      assert.equal(got.stderr, '', `CONTENT_LENGTH=${JSON.stringify(length)}`);
      assertBytes(got.stdout, page({}), `CONTENT_LENGTH=${JSON.stringify(length)}`);
    }
  });

  test('a message of exactly the most one operand is given is shown; a byte more is refused', async () => {
    const most = 120000;
    const room = most - Buffer.byteLength(model.saveMessage({}));
    for (const [extra, want] of [[0, (c) => page({ comment: c })], [1, () => refused]]) {
      const comment = 'x'.repeat(room + extra);
      assert.equal(Buffer.byteLength(model.saveMessage({ comment })), most + extra);
      const body = `comment=${comment}`;
      const got = await runSave({ CONTENT_LENGTH: String(body.length) }, [body]);
      assert.equal(got.stderr, '');
      assertBytes(got.stdout, want(comment), `a message of ${most + extra} bytes`);
    }
  });

  // Instructions, as callgrind counts them in save.cgi and in every program
  // it runs, for one run with body on its standard input: a figure a busy
  // machine does not move, where a few milliseconds of CPU swing by more
  // than the ratio tested.  Resolves with the count and what it wrote.
  function instructionsOf(body) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'htmlpieces-callgrind-'));
    try {
      const run = spawnSync('valgrind', ['--tool=callgrind', '--trace-children=yes',
        `--log-file=${dir}/valgrind.log`, `--callgrind-out-file=${dir}/%p.out`,
        '/bin/sh', path.join(examples, 'save.cgi')], { cwd: examples, input: body, maxBuffer: 1 << 24,
        env: { PATH: '/usr/bin:/bin', REQUEST_METHOD: 'POST', CONTENT_LENGTH: String(body.length),
          HTMLPIECES_SYS: path.resolve(root, program) } });
      assert.equal(run.status, 0, fs.readFileSync(`${dir}/valgrind.log`, 'utf8'));
      let count = 0;
      for (const file of fs.readdirSync(dir).filter((f) => f.endsWith('.out'))) {
        count += Number(/^summary: (\d+)$/m.exec(fs.readFileSync(path.join(dir, file), 'latin1'))[1]);
      }
      return { count, stdout: run.stdout };
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }

  // The form is read once: no body of the limit's size, however it is made
  // up, costs much more than one of letters.  Parsed once per field, as
  // save.cgi once did, a body of "&" cost 5.4 times as many instructions as
  // one of letters, and one of "a&" 3.8 times; read once, the most is 2.5
  // times (a body of "body=&", every piece of it a field to keep).
  test('no body at the limit costs many more instructions than one of letters',
    { skip: spawnSync('valgrind', ['--version']).status !== 0 && 'no valgrind (apt-get install valgrind)' }, () => {
      const repeat = (text) => text.repeat(bodyLimit).slice(0, bodyLimit);
      const comment = 'x'.repeat(100 * 1024);
      const letters = instructionsOf(`comment=${comment}&unused=`.padEnd(bodyLimit, 'y'));
      assertBytes(letters.stdout, page({ comment }), 'letters');
      const cases = [['&', repeat('&'), page({})], ['a&', repeat('a&'), page({})],
        ['a=&', repeat('a=&'), page({})], ['body=&', repeat('body=&'), page({})],
        ['comment=%%%', `comment=${repeat('%')}`.slice(0, bodyLimit), refused]];
      for (const [what, body, want] of cases) {
        const got = instructionsOf(body);
        assertBytes(got.stdout, want, `${what}...`);
        const ratio = got.count / letters.count;
        console.log(`# save.cgi: ${(got.count / 1e6).toFixed(1)} M instructions for ${what}..., ` +
          `${(letters.count / 1e6).toFixed(1)} M for letters (${ratio.toFixed(2)} times)`);
        assert.ok(ratio <= 3, `${what}...: ${got.count} instructions against ${letters.count} for letters`);
      }
    });

  // One read call per byte, as a handler reading with dd ibs=1 makes, costs
  // about 0.4 s of CPU for such a body; read in blocks, with the fields
  // picked out of it, about 40 ms.
  test('a body at the limit costs little CPU: it is read in blocks', async () => {
    const comment = 'x'.repeat(100 * 1024);
    const body = `comment=${comment}&unused=`.padEnd(bodyLimit, 'y');
    const got = await runSave({ CONTENT_LENGTH: String(bodyLimit) }, [body]);
    assert.ok(!got.killed, 'waited for more than CONTENT_LENGTH');
    assertBytes(got.stdout, model.bytes('Content-Type: text/html; charset=UTF-8\n\n',
      model.savePage({ comment })), `${bodyLimit} bytes`);
    console.log(`save.cgi took ${(got.cpu * 1000).toFixed(0)} ms of CPU for a ${bodyLimit}-byte body`);
    assert.ok(got.cpu < 0.2, `${got.cpu} s of CPU for ${bodyLimit} bytes`);
  });
});
