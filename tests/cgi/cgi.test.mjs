// The example CGI scripts served by a real lighttpd on 127.0.0.1: every page
// byte for byte against the model, hostile form input shown as text with
// nothing run, a 100 KiB field, and clients that leave in the middle of a
// page.  Through all of it nothing may reach standard error or the server's
// error log, and no process may be left behind.
//
//   HTMLPIECES_PROGRAM   the program to serve (default build/release/sys.exe)

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { startServer } from './server.mjs';
import * as model from './model.mjs';

const program = process.env.HTMLPIECES_PROGRAM || 'build/release/sys.exe';
// A text file far larger than every buffer between the program and a client.
const bigText = 'a line of a long text file, shown in a PRE block\n'.repeat(1 << 20);

let server;
let marker;

before(async () => {
  server = await startServer(program, (docroot) => {
    fs.writeFileSync(path.join(docroot, 'texts', 'big.txt'), bigText);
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

function post(url, form) {
  return get(url, { method: 'POST', body: new URLSearchParams(form),
    headers: { 'content-type': 'application/x-www-form-urlencoded' } });
}

// Compares bytes and shows where they first differ.
function assertBytes(got, want, what) {
  if (got.equals(want)) return;
  let at = 0;
  while (at < got.length && at < want.length && got[at] === want[at]) at += 1;
  assert.fail(`${what}: bytes differ at ${at} of ${want.length} (got ${got.length}):\n` +
    `  want ${JSON.stringify(want.subarray(Math.max(0, at - 30), at + 40).toString('latin1'))}\n` +
    `  got  ${JSON.stringify(got.subarray(Math.max(0, at - 30), at + 40).toString('latin1'))}`);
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
});

describe('clients that leave', () => {
  // Sends a request, reads the first bytes of the answer, and goes away.
  function leaveEarly(url) {
    return new Promise((resolve, reject) => {
      const socket = net.connect(server.port, '127.0.0.1');
      socket.setTimeout(5000, () => socket.destroy(new Error(`${url}: no answer`)));
      socket.once('error', reject);
      socket.once('connect', () => socket.write(`GET /${url} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`));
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
    assert.equal(server.output, '');
  });
});
