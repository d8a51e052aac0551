// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The exact bytes each example script must answer with, built here from the
// program's documented templates and word lists and from what each script
// adds around them, never by running the program.  The Japanese texts of the
// scripts are turned into Shift_JIS by iconv; the labels of the
// text-decoration list are the Shift_JIS bytes the program is documented to
// store, written out here.

import { spawnSync } from 'node:child_process';

// Joins strings (as UTF-8) and Buffers into one Buffer.
export function bytes(...parts) {
  return Buffer.concat(parts.map((p) => (Buffer.isBuffer(p) ? p : Buffer.from(p, 'utf8'))));
}

export function sjis(text) {
  const result = spawnSync('iconv', ['-f', 'UTF-8', '-t', 'SHIFT_JIS'], { input: text });
  if (result.status !== 0) throw new Error(`iconv: ${result.stderr}`);
  return result.stdout;
}

// What the form handler must do to a value before the program sees it.
export function escapeHtml(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

// -- the program's pieces -------------------------------------------------

export const lists = {
  body2: ['BGCOLOR', 'TEXT', 'LINK', 'VLINK', 'ALINK'],
  align: ['CENTER', 'LEFT', 'RIGHT'],
  valign: ['BASELINE', 'BOTTOM', 'CENTER', 'MIDDLE', 'TOP'],
  inputType: ['TEXT', 'PASSWORD', 'FILE', 'CHECKBOX', 'RADIO', 'HIDDEN', 'SUBMIT', 'RESET',
    'IMAGE', 'BUTTON', 'SEARCH', 'TEL', 'URL', 'EMAIL', 'DATE', 'TIME', 'NUMBER', 'RANGE',
    'COLOR', 'DATETIME-LOCAL', 'MONTH', 'WEEK'],
};

// The text-decoration values and their labels, as the program stores them.
export const txtdec = [
  ['none', '90FC96B382B5', '線無し'],
  ['underline', '89BA90FC', '下線'],
  ['overline', '8FE390FC', '上線'],
  ['line-through', '91C582BF8FC182B590FC', '打ち消し線'],
  ['underline solid', '89BA90FC81458EC090FC', '下線・実線'],
  ['underline double', '89BA90FC814593F18F6490FC', '下線・二重線'],
  ['underline dotted', '89BA90FC8145935F90FC', '下線・点線'],
  ['underline dashed', '89BA90FC8145946A90FC', '下線・破線'],
  ['underline wavy', '89BA90FC8145946790FC', '下線・波線'],
  ['underline red', '89BA90FC814590D4', '下線・赤'],
  ['blink', '8375838A8393834E', 'ブリンク'],
].map(([value, hex, text]) => ({ value, label: Buffer.from(hex, 'hex'), text }));

const defaultBodyLine =
  '<BODY TEXT="#000000" LINK="#000000" VLINK="#000000" ALINK="#000000" BGCOLOR="#FFFFFF">\n';

export function head(title, charset) {
  return bytes('<!DOCTYPE html>\n<HTML LANG="ja">\n<HEAD>\n',
    '<META HTTP-EQUIV="Content-Style-Type" CONTENT="text/css">\n',
    '<META HTTP-EQUIV="Content-Script-Type" CONTENT="text/javascript">\n',
    '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=', charset, '">\n',
    '<TITLE>', title, '</TITLE>\n</HEAD>\n');
}

// "body" with no operands.
const plainBody =
  '<BODY BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#000000" VLINK="#000000" ALINK="#000000">\n';

function select(name, entries) {
  const options = ['---', ...entries].map((e) => `  <OPTION VALUE="${e}">${e}</OPTION>\n`);
  return `<SELECT NAME="${name}" SIZE="1">\n${options.join('')}</SELECT>\n`;
}

function txtdecSelect() {
  const options = txtdec.map((t) => bytes(`  <OPTION VALUE="${t.value}">`, t.label, '</OPTION>\n'));
  return bytes('<SELECT NAME="txtdec" SIZE="1">\n', ...options, '</SELECT>\n');
}

// "href" with target 0 and underline 1.
function link(url, text) {
  return bytes(`<A HREF="${url}" TARGET="">`, text, '</A>\n');
}

function redirectHead(url, seconds) {
  return bytes('<!DOCTYPE html>\n<HTML LANG="ja">\n<HEAD>\n',
    '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">\n',
    `<META HTTP-EQUIV="refresh" CONTENT="${seconds};URL=${url}">\n`,
    '<TITLE>Reflesh</TITLE>\n</HEAD>\n', defaultBodyLine, '<DIV ALIGN="center">\n');
}

const closing = '</DIV>\n</BODY>\n</HTML>\n';

// -- the example pages ----------------------------------------------------

export function settingsPage() {
  const title = sjis('表示の設定');
  const row = (label, piece) => bytes('<TR><TD>', sjis(label), '</TD><TD>\n', piece, '</TD></TR>\n');
  return bytes(head(title, 'Shift_JIS'), plainBody, '<H1>', title, '</H1>\n',
    '<FORM METHOD="POST" ACTION="save.cgi" ACCEPT-CHARSET="UTF-8">\n<TABLE>\n',
    row('色の属性', select('body', lists.body2)),
    row('配置', select('align', lists.align)),
    row('縦の配置', select('valign', lists.valign)),
    row('入力の種類', select('intype', lists.inputType)),
    row('文字の飾り', txtdecSelect()),
    '<TR><TD>', sjis('コメント'), '</TD>',
    '<TD><INPUT TYPE="text" NAME="comment" SIZE="40"></TD></TR>\n</TABLE>\n',
    '<INPUT TYPE="submit" VALUE="', sjis('送信'), '">\n</FORM>\n',
    '<BR><BR>', '\n', link('show.cgi?name=notes', sjis('説明を読む')),
    '<BR>', link('notice.cgi', sjis('お知らせ')), '</BODY>\n</HTML>\n');
}

// show.cgi?name=NAME with the text file's bytes.
export function showPage(name, text) {
  return bytes(head(`${name}.txt`, 'UTF-8'), '<BODY BGCOLOR="#FFFFF0" TEXT="#202020">\n',
    '<DIV ALIGN="center">\n<PRE>\n', text, '</PRE>\n', closing);
}

export function noticePage(text) {
  return bytes(redirectHead('settings.cgi', 5), '<P><PRE>', text, '</PRE></P>\n', closing);
}

// The text save.cgi shows for the form fields in values (missing ones are
// empty): what was sent, and that nothing is stored.
export function saveMessage(values) {
  const v = (name) => escapeHtml(values[name] ?? '');
  return `送信された内容は次のとおりです（保存はしません）。<BR>色の属性: ${v('body')}` +
    `<BR>配置: ${v('align')} / ${v('valign')}<BR>入力の種類: ${v('intype')}` +
    `<BR>文字の飾り: ${v('txtdec')}<BR>コメント: ${v('comment')}`;
}

// save.cgi's answer to the form fields in values.
export const savePage = (values) => savePageWith(saveMessage(values));

export const tooLongPage = () => savePageWith('入力が長すぎます。');

function savePageWith(message) {
  return bytes(redirectHead('settings.cgi', 2), '<P>', message, '</P>\n', closing);
}

export const notFound = Buffer.from('Not found\n');

// save.cgi's answer to a method other than GET, HEAD and POST (405), and the
// methods its Allow line names.
export const methodNotAllowed = Buffer.from('Method not allowed\n');
export const allowed = 'GET, HEAD, POST';
