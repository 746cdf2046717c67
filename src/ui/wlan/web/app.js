'use strict';
// The token of this start of the server: from the link, then kept for the page's requests.
const token = new URLSearchParams(location.search).get('token') || sessionStorage.getItem('readerToken') || '';
if (token) sessionStorage.setItem('readerToken', token);
const $ = (id) => document.getElementById(id);
let sources = [];
let editing = null;

function status(text) { $('status').textContent = text; }

async function api(method, path, body) {
  const init = { method, headers: { 'X-Reader-Token': token } };
  if (body instanceof FormData) init.body = body;
  else if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const res = await fetch(path, init);
  if (res.status === 403) {
    const answer = await res.json().catch(() => ({ message: 'Refused.' }));
    status(answer.message);
    throw new Error('refused');
  }
  if (!res.ok) throw new Error('HTTP ' + res.status);
  const answer = await res.json();
  if (answer.code !== 0) throw new Error(answer.message);
  return answer.data;
}

function cell(row, text) {
  const td = document.createElement('td');
  td.textContent = text == null ? '' : String(text);
  row.appendChild(td);
  return td;
}

async function loadBooks() {
  const data = await api('POST', '/api/book/list', { current: 1, size: 500 });
  const rows = $('bookRows');
  rows.replaceChildren();
  for (const book of data.list) {
    const tr = document.createElement('tr');
    tr.className = 'book';
    cell(tr, book.name);
    cell(tr, book.author);
    cell(tr, book.latestChapterTitle);
    const remove = document.createElement('button');
    remove.textContent = 'Remove';
    remove.onclick = async () => {
      await api('DELETE', '/api/book/' + encodeURIComponent(book.bookUrl));
      await loadBooks();
    };
    cell(tr, '').appendChild(remove);
    rows.appendChild(tr);
  }
  $('bookTotal').textContent = data.total + ' books';
}

async function loadSources() {
  const data = await api('GET', '/api/source/list');
  sources = data.list;
  const list = $('sourceRows');
  list.replaceChildren();
  for (const source of sources) {
    const li = document.createElement('li');
    li.className = 'source';
    li.textContent = source.bookSourceName + ' — ' + source.bookSourceUrl;
    li.onclick = () => edit(source);
    list.appendChild(li);
  }
}

function edit(source) {
  editing = source.bookSourceUrl;
  $('editor').hidden = false;
  $('editorTitle').textContent = source.bookSourceName;
  $('sourceJson').value = JSON.stringify(source, null, 2);
  $('sourceResult').textContent = '';
}

async function saveSource() {
  let value;
  try { value = JSON.parse($('sourceJson').value); } catch (e) {
    $('sourceResult').textContent = 'Not valid JSON: ' + e.message;
    return;
  }
  const data = await api('PUT', '/api/source/' + encodeURIComponent(editing), value);
  $('sourceResult').textContent = data.count > 0 ? 'Saved.' : 'Not saved.';
  await loadSources();
}

async function testSource() {
  const source = JSON.parse($('sourceJson').value);
  show('log');
  await api('POST', '/api/source/inspect', { source, keyword: $('keyword').value || undefined });
}

function show(tab) {
  for (const b of document.querySelectorAll('nav button')) b.classList.toggle('active', b.dataset.tab === tab);
  for (const s of document.querySelectorAll('.tab')) s.classList.toggle('active', s.id === tab);
}

function connectLog() {
  const ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/log?token=' + encodeURIComponent(token));
  ws.onopen = () => document.body.dataset.log = 'open';
  ws.onmessage = (event) => {
    const line = document.createElement('div');
    line.className = 'line';
    line.textContent = event.data;
    $('logLines').appendChild(line);
  };
  ws.onclose = () => { document.body.dataset.log = 'closed'; };
}

$('upload').onsubmit = async (event) => {
  event.preventDefault();
  const form = new FormData();
  for (const file of $('files').files) form.append('file', file, file.name);
  $('uploadResult').textContent = 'Sending…';
  try {
    const data = await api('POST', '/api/book/upload', form);
    $('uploadResult').textContent = data.list.map((r) => r.name + ': ' + (r.reason || r.type + ' ' + r.count)).join('\n');
    await loadBooks();
  } catch (e) {
    $('uploadResult').textContent = e.message;
  }
};
$('saveSource').onclick = () => saveSource().catch((e) => { $('sourceResult').textContent = e.message; });
$('testSource').onclick = () => testSource().catch((e) => { $('sourceResult').textContent = e.message; });
for (const b of document.querySelectorAll('nav button')) b.onclick = () => show(b.dataset.tab);

(async () => {
  try {
    await loadBooks();
    await loadSources();
    connectLog();
    document.body.dataset.ready = 'yes';
  } catch (e) {
    if (e.message !== 'refused') status(e.message);
    document.body.dataset.ready = 'no';
  }
})();
