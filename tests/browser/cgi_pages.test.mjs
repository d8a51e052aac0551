// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The example CGI scripts served by examples/cgi/serve.sh under each server
// (tests/cgi/server.mjs) and loaded over HTTP in headless Chromium: the
// settings form's SELECTs and its Shift_JIS labels, the form sent and
// answered, the answer's refresh to its target after its delay, and the
// text files inside their PRE blocks.  Each page is also photographed as
// Chromium draws it.
//
//   HTMLPIECES_PROGRAM      the program to serve (default build/release/sys.exe)
//   HTMLPIECES_SERVERS      the servers (default "lighttpd apache2 nginx")
//   HTMLPIECES_CHROMIUM     the browser (default: chromium on PATH)
//   HTMLPIECES_SCREENSHOTS  a folder for the pictures of the first server
//                           (default: a temporary one, as for the others);
//                           doc/images is the README's

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { bounded, browserPath, closePage, launchBrowser } from './browser.mjs';
import { root, servers, startServer } from '../cgi/server.mjs';
import { lists, txtdec } from '../cgi/model.mjs';

const program = process.env.HTMLPIECES_PROGRAM || 'build/release/sys.exe';
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'htmlpieces-shots-'));
const shotsOf = (kind) => (process.env.HTMLPIECES_SCREENSHOTS && kind === servers[0]
  ? path.resolve(root, process.env.HTMLPIECES_SCREENSHOTS) : path.join(scratch, kind));
const timeouts = { launch: 30_000, action: 10_000, close: 5_000, test: 30_000 };
const bound = { timeout: timeouts.test };

let browser;
let context;
// The server of the suite under way, and the folder for its pictures.
let server;
let shots;

before(async () => {
  assert.ok(browserPath, 'no chromium on PATH and HTMLPIECES_CHROMIUM unset');
  browser = await launchBrowser(timeouts.launch);
  // A low viewport, so that a full-page picture is as tall as the page and no taller.
  context = await browser.newContext({ viewport: { width: 640, height: 120 } });
  context.setDefaultTimeout(timeouts.action);
  context.setDefaultNavigationTimeout(timeouts.action);
});

after(async () => {
  if (browser) {
    await bounded(browser.close(), timeouts.close * 2, 'browser.close').catch(() => {});
  }
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A new page, and the messages of the dialogs that scripts on it opened: an
// example page runs no script, so any dialog is a fault.
async function watchedPage() {
  const page = await context.newPage();
  const dialogs = [];
  page.on('dialog', async (dialog) => {
    dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  return { page, dialogs };
}

// Opens a page, runs check on it, photographs it and closes it.
async function withPage(url, picture, check) {
  const { page, dialogs } = await watchedPage();
  try {
    const response = await page.goto(`${server.base}/${url}`, { waitUntil: 'load' });
    await check(page, response);
    const file = path.join(shots, picture);
    await page.screenshot({ path: file, fullPage: true });
    assert.ok(fs.readFileSync(file).subarray(1, 4).equals(Buffer.from('PNG')), file);
    assert.deepEqual(dialogs, [], 'a script ran on the page');
  } finally {
    await closePage(page);
  }
}

const textOf = (name) => fs.readFileSync(path.join(server.docroot, 'texts', name), 'utf8');

function browserSuite(kind) {
  before(async () => {
    server = await startServer(kind, program);
    shots = shotsOf(kind);
    fs.mkdirSync(shots, { recursive: true });
  });

  after(async () => {
    if (server) await server.stop();
    server = null;
  });

  test('the settings form: Shift_JIS labels and the SELECTs of the form', bound, async () => {
    await withPage('settings.cgi', 'settings.png', async (page, response) => {
      assert.equal(response.headers()['content-type'], 'text/html; charset=Shift_JIS');
      assert.equal(await page.evaluate(() => document.characterSet), 'Shift_JIS');
      assert.equal(await page.title(), '表示の設定');
      assert.equal(await page.locator('h1').textContent(), '表示の設定');
      const labels = await page.locator('form tr > td:first-child').allTextContents();
      assert.deepEqual(labels, ['色の属性', '配置', '縦の配置', '入力の種類', '文字の飾り', 'コメント']);
      const selects = await page.locator('form select').evaluateAll((els) =>
        els.map((s) => [s.name, [...s.options].map((o) => [o.value, o.text])]));
      const upper = (entries) => ['---', ...entries].map((e) => [e, e]);
      assert.deepEqual(selects, [
        ['body', upper(lists.body2)],
        ['align', upper(lists.align)],
        ['valign', upper(lists.valign)],
        ['intype', upper(lists.inputType)],
        ['txtdec', txtdec.map((t) => [t.value, t.text])],
      ]);
      assert.equal(await page.locator('input[type="submit"]').getAttribute('value'), '送信');
      const links = await page.locator('body > a').evaluateAll((els) =>
        els.map((a) => [a.getAttribute('href'), a.textContent]));
      assert.deepEqual(links, [['show.cgi?name=notes', '説明を読む'], ['notice.cgi', 'お知らせ']]);
    });
  });

  test('the form, sent with hostile text, is answered as text and returns after 2 s',
    bound, async () => {
      const comment = '<script>alert(1)</script> & "quotes" \'%s\'; $(id) 日本語';
      const { page, dialogs } = await watchedPage();
      try {
        await page.goto(`${server.base}/settings.cgi`, { waitUntil: 'load' });
        await page.selectOption('select[name="body"]', 'TEXT');
        await page.selectOption('select[name="align"]', 'RIGHT');
        await page.selectOption('select[name="txtdec"]', 'underline wavy');
        await page.fill('input[name="comment"]', comment);
        const sent = Date.now();
        await Promise.all([page.waitForURL(`${server.base}/save.cgi`, { waitUntil: 'load' }),
          page.click('input[type="submit"]')]);
        assert.equal(await page.evaluate(() => document.characterSet), 'UTF-8');
        const shown = await page.locator('div[align="center"] > p').innerText();
        assert.equal(shown, ['送信された内容は次のとおりです（保存はしません）。', '色の属性: TEXT', '配置: RIGHT / ---',
          '入力の種類: ---', '文字の飾り: underline wavy', `コメント: ${comment}`].join('\n'));
        assert.equal(await page.locator('script, img').count(), 0, 'the comment became markup');
        await page.screenshot({ path: path.join(shots, 'save.png'), fullPage: true });
        await page.waitForURL(`${server.base}/settings.cgi`, { timeout: 2000 + 3000 });
        const elapsed = Date.now() - sent;
        console.log(`sent the form; back on it ${elapsed} ms later`);
        assert.ok(elapsed >= 1900, `back on the form after ${elapsed} ms, before its 2 s`);
        assert.equal(await page.title(), '表示の設定');
        assert.deepEqual(dialogs, [], 'a script ran on the page');
      } finally {
        await closePage(page);
      }
    });

  test('the file page shows the text file\'s lines in its PRE', bound, async () => {
    await withPage('show.cgi?name=notes', 'file.png', async (page) => {
      assert.equal(await page.evaluate(() => document.characterSet), 'UTF-8');
      assert.equal(await page.title(), 'notes.txt');
      // The parser drops the line end right after <PRE>, so the text is the file's.
      assert.equal(await page.locator('div[align="center"] > pre').textContent(), textOf('notes.txt'));
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor),
        'rgb(255, 255, 240)');
    });
  });

  test('the notice shows its text file and names the form as its next page', bound, async () => {
    await withPage('notice.cgi', 'notice.png', async (page) => {
      assert.equal(await page.title(), 'Reflesh');
      assert.equal(await page.locator('div[align="center"] > pre').textContent(),
        textOf('notice.txt'));
      assert.equal(await page.locator('meta[http-equiv="refresh"]').getAttribute('content'),
        '5;URL=settings.cgi');
    });
  });

  test('the server logged no fault, no script wrote to standard error, serve.sh left nothing',
    async () => {
      assert.deepEqual(await server.settle(), []);
      assert.deepEqual(server.errorLogFaults(), []);
      assert.equal(server.cgiStderr(), '');
      assert.deepEqual(await server.stopped(), [], 'left running after serve.sh stopped');
    });
}

for (const kind of servers) {
  describe(`the example CGI pages in a browser, under ${kind}`, { timeout: 200_000 },
    () => browserSuite(kind));
}
