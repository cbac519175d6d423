// The browser side of the page framework. Controls carry data-hw-* attributes; this script
// reports their events to the server (asynchronously through htmx, or by submitting the page),
// runs the commands the server queues (message boxes, new windows, re-submission, focus), keeps
// the session alive while the user works, keeps unsaved grid entries in the browser, and fills
// the pick-lists that the page sends once and its lists share. No inline scripts: the page's
// content policy forbids them.
//
// Typing is never held up or lost while events are in flight: events wait in a queue and go out
// one at a time, in order, each with the form as it is when it leaves; an answer never replaces
// a box the user changed after its request left (a changed list keeps the entry the user chose
// when the new list still has it).
(function () {
  'use strict';

  const BUSY_DELAY_MS = 150;  // short requests finish before the indicator shows
  const WARN_BEFORE_END_MS = 60 * 1000;  // or a fifth of a shorter time-out
  const DRAFT_PREFIX = 'hourwise.draft.';
  const DRAFT_MAX_AGE_MS = 14 * 24 * 3600 * 1000;

  const queue = [];
  const timers = new Map();
  let busy = false;
  let inFlight = null;  // the asynchronous event whose answer is awaited
  let busyTimer = null;
  let ended = false;
  let leaving = false;  // the page itself is moving on: no "leave page?" prompt
  let dialogChain = Promise.resolve();

  function form() { return document.getElementById('hw-form'); }

  // ---- What the user changed, and when

  // Every control the user changes gets the next number; an answer may replace a control only
  // when it was last changed before the answer's request left.
  let editCount = 0;
  const lastEdit = new Map();

  function ownerId(el) {
    const owner = el && el.closest ? el.closest('[id]') : null;
    return owner ? owner.id : '';
  }

  function markEdited(el) {
    const id = ownerId(el);
    if (id) lastEdit.set(id, ++editCount);
  }

  function editedSince(id, count) {
    return (lastEdit.get(id) || 0) > count;
  }

  document.addEventListener('input', function (e) { markEdited(e.target); }, true);
  document.addEventListener('change', function (e) { markEdited(e.target); }, true);

  // ---- Busy indicator: a thin bar while an event is out; only a page submission blocks input
  // (the page is being replaced, so nothing typed then could be kept).

  function setBusy(on, blocking) {
    busy = on;
    const overlay = document.getElementById('hw-busy');
    clearTimeout(busyTimer);
    if (!overlay) return;
    if (on) {
      overlay.classList.toggle('hw-busy-bar', !blocking);
      if (blocking) overlay.hidden = false;
      busyTimer = setTimeout(function () {
        overlay.hidden = false;
        overlay.classList.add('hw-busy-shown');
      }, blocking ? 0 : BUSY_DELAY_MS);
    } else {
      overlay.hidden = true;
      overlay.classList.remove('hw-busy-shown');
    }
    document.documentElement.toggleAttribute('aria-busy', on);
  }

  // A page restored from the back/forward cache must not keep the overlay of its submission.
  window.addEventListener('pageshow', function (e) {
    if (e.persisted) {
      leaving = false;
      setBusy(false);
    }
  });

  // ---- Events

  function jobFor(el, kind, mode) {
    return {
      name: el.dataset.hwEvent,
      kind: kind,
      arg: el.dataset.hwArg || '',
      async: mode === 'a',
    };
  }

  function fire(el, kind, mode) {
    if (ended || !el.dataset.hwEvent) return;
    const job = jobFor(el, kind, mode);
    const question = el.dataset.hwConfirm;
    if (question) {
      ask(question).then(function (ok) { if (ok) enqueue(job); });
    } else {
      enqueue(job);
    }
  }

  // Events wait for the running request: one request of a page at a time, in order.
  function enqueue(job) {
    queue.push(job);
    pump();
  }

  function pump() {
    if (busy || ended) return;
    const job = queue.shift();
    if (!job) return;
    if (!job.async) {
      submit(job.name, job.kind, job.arg);
      return;
    }
    setBusy(true, false);
    job.sentAt = editCount;
    inFlight = job;
    htmx.ajax('POST', '/$/event', {
      source: form(),
      swap: 'none',
      values: { __event: job.name, __kind: job.kind, __arg: job.arg },
    }).then(finished, finished);
  }

  // The answer is in place (applyAnswer, or a new page); once the lists it brought are filled
  // the page is idle again and the next event may go.
  function finished() {
    const filling = answerFill;
    answerFill = Promise.resolve();
    inFlight = null;
    filling.then(function () {
      setBusy(false);
      reselectChosen();
      runCommands();
      startTimers();
      watchDraft();
      pump();
    });
  }

  function setField(f, name, value) {
    let input = f.querySelector('input[type=hidden][name="' + name + '"]');
    if (!input) {
      input = document.createElement('input');
      input.type = 'hidden';
      input.name = name;
      f.appendChild(input);
    }
    input.value = value;
  }

  // A synchronous event: the whole page is posted and drawn again.
  function submit(name, kind, arg) {
    const f = form();
    if (!f) return;
    setField(f, '__event', name);
    setField(f, '__kind', kind);
    setField(f, '__arg', arg);
    leaving = true;
    setBusy(true, true);
    f.submit();
  }

  const INTERACTIVE = 'input,select,textarea,button,a,summary,label';

  document.addEventListener('click', function (e) {
    const el = e.target.closest('[data-hw-click]');
    if (!el || !el.closest('#hw-form')) return;
    // A click on an edit or list inside a clickable cell belongs to that control.
    const inner = e.target.closest(INTERACTIVE);
    if (inner && inner !== el && el.contains(inner)) return;
    fire(el, 'click', el.dataset.hwClick);
  });

  document.addEventListener('change', function (e) {
    const el = e.target.closest('[data-hw-change]');
    if (el && el.closest('#hw-form')) fire(el, 'change', el.dataset.hwChange);
  });

  document.addEventListener('focusout', function (e) {
    const el = e.target;
    if (el.dataset && el.dataset.hwExit && el.closest('#hw-form')) fire(el, 'exit', el.dataset.hwExit);
  });

  // Implicit submission (Enter in an edit) would post the page without an event.
  document.addEventListener('submit', function (e) {
    if (e.target.id === 'hw-form') e.preventDefault();
  });

  // ---- Answers of asynchronous events, put in place as one batch
  //
  // An answer holds the changed controls (each with hx-swap-oob, a lone table cell or row inside
  // a <template>), the lists they need that the page does not hold yet (#hw-lists-update) and the
  // commands. htmx leaves the answer to us: every control is put in place, then the lists of the
  // controls the answer brought are filled, once each.

  let answerFill = Promise.resolve();  // the lists of the answer being put in place
  const chosenText = new Map();  // list id -> the entry the user chose while the request was out

  function applyAnswer(html) {
    const holder = document.createElement('template');
    holder.innerHTML = html;
    const brought = [];
    // Copies of the live collections: putting an element in place takes it out of the answer.
    Array.from(holder.content.children).forEach(function (node) {
      const parts = node.tagName === 'TEMPLATE' && !node.id ? node.content.children : [node];
      Array.from(parts).forEach(function (part) { swapIn(part, brought); });
    });
    answerFill = fillLists(brought);
  }

  // Puts one out-of-band element in place of the element with its id. Never replaces what the
  // user changed after the request left: a changed box, check box or radio group stays as the
  // user left it; a changed list takes the answer's items but keeps the user's entry when the
  // new items still hold it (reselectChosen).
  function swapIn(incoming, brought) {
    if (!incoming.id || !incoming.hasAttribute('hx-swap-oob')) return;
    incoming.removeAttribute('hx-swap-oob');
    if (incoming.id === 'hw-lists-update') {
      keepTemplates(incoming);
      return;
    }
    const target = document.getElementById(incoming.id);
    if (!target) return;
    const since = inFlight ? inFlight.sentAt : editCount;
    if (editedSince(target.id, since) && target.tagName !== 'SELECT') return;
    if (target.tagName === 'SELECT') {
      if (editedSince(target.id, since)) chosenText.set(target.id, chosenTextOf(target));
      if (sameItems(target, incoming)) {
        updateSelect(target, incoming, editedSince(target.id, since));
        return;
      }
    } else {
      keepEditedInside(target, incoming, since);
    }
    target.replaceWith(incoming);
    brought.push(incoming);
  }

  function chosenTextOf(select) {
    const option = select.options[select.selectedIndex];
    return option ? option.text : '';
  }

  // A container (a grid cell, a whole grid): the controls inside it that the user changed since
  // the request left stay as they are, moved into the new content.
  function keepEditedInside(target, incoming, since) {
    target.querySelectorAll('[id]').forEach(function (inner) {
      if (!editedSince(inner.id, since)) return;
      if (inner.tagName === 'SELECT') {
        chosenText.set(inner.id, chosenTextOf(inner));
        return;
      }
      const replacement = incoming.querySelector('#' + CSS.escape(inner.id));
      if (replacement) replacement.replaceWith(inner);
    });
  }

  // The answer's list shows the items the page's list already holds: only its other properties
  // and its choice are taken over, so that thousands of items are not copied in again.
  function sameItems(select, incoming) {
    return filled.has(select) && incoming.tagName === 'SELECT' &&
      (select.dataset.hwList || '') === (incoming.dataset.hwList || '');
  }

  function updateSelect(select, incoming, keepChoice) {
    Array.prototype.slice.call(select.attributes).forEach(function (attribute) {
      if (!incoming.hasAttribute(attribute.name)) select.removeAttribute(attribute.name);
    });
    Array.prototype.forEach.call(incoming.attributes, function (attribute) {
      if (select.getAttribute(attribute.name) !== attribute.value) select.setAttribute(attribute.name, attribute.value);
    });
    if (keepChoice) return;
    // The answer's list holds only its chosen entry: its position, or an empty hidden one.
    const chosen = incoming.options[0];
    const value = chosen ? chosen.value : '';
    const empty = select.querySelector('option[value=""]');
    if (value === '' && !empty) {
      const none = document.createElement('option');
      none.value = '';
      none.hidden = true;
      select.insertBefore(none, select.firstChild);
    } else if (value !== '' && empty) {
      empty.remove();
    }
    select.value = value;
  }

  function reselectChosen() {
    for (const [id, text] of chosenText) {
      const select = document.getElementById(id);
      if (!select || select.tagName !== 'SELECT') continue;
      fillIfWaiting(select);
      const index = Array.prototype.findIndex.call(select.options, function (o) { return o.text === text && !o.hidden; });
      if (index >= 0 && index !== select.selectedIndex) {
        select.selectedIndex = index;
        markEdited(select);
      }
    }
    chosenText.clear();
  }

  // ---- Pick-lists: a list names its items' template, and gets them here. The page keeps every
  // template it was sent (#hw-lists), so that an answer brings only the lists the page lacks.

  const filled = new WeakSet();
  const listFetches = new Map();  // template id -> the promise of its items

  function listStore() {
    let store = document.getElementById('hw-lists');
    if (!store) {
      store = document.createElement('div');
      store.id = 'hw-lists';
      store.hidden = true;
      document.body.appendChild(store);
    }
    return store;
  }

  // An answer's templates join the page's: a template of the same id (the same items) is replaced.
  function keepTemplates(update) {
    const store = listStore();
    Array.from(update.children).forEach(function (template) {
      const old = document.getElementById(template.id);
      if (old && old.tagName === 'TEMPLATE') old.replaceWith(template);
      else store.appendChild(template);
    });
  }

  // The items of a template carry no values: an item's value is its position in the list. They
  // are numbered once, in the template, and every list copies them numbered.
  function numbered(template) {
    if (!template.hasAttribute('data-hw-numbered')) {
      let index = 0;
      Array.prototype.forEach.call(template.content.children, function (option) { option.value = String(index++); });
      template.setAttribute('data-hw-numbered', '');
    }
    return template;
  }

  // A large list is not in the page: its template names where to fetch it, and its items are
  // written into it once, whatever number of lists waits for them. The address names the
  // content, so the browser's cache serves it to the next page that offers the same list. A
  // template the page lacks altogether (an answer it never got) is fetched the same way.
  function templateReady(id) {
    let template = document.getElementById(id);
    if (!template) {
      template = document.createElement('template');
      template.id = id;
      template.setAttribute('data-hw-src', '/$/list/' + id);
      listStore().appendChild(template);
    }
    if (template.tagName !== 'TEMPLATE' || template.hasAttribute('data-hw-failed')) return null;
    if (!template.hasAttribute('data-hw-src')) return Promise.resolve(numbered(template));
    if (!listFetches.has(id)) {
      const src = template.getAttribute('data-hw-src');
      listFetches.set(id, fetch(src, { credentials: 'same-origin' }).then(function (response) {
        if (!response.ok) throw new Error('list ' + response.status);
        return response.text();
      }).then(function (options) {
        template.innerHTML = options;
        template.removeAttribute('data-hw-src');
        return numbered(template);
      }, function () {
        listFetches.delete(id);
        template.setAttribute('data-hw-failed', '');  // the list keeps its chosen item
        return null;
      }));
    }
    return listFetches.get(id);
  }

  function fillList(select, template) {
    if (!template || filled.has(select)) return;
    waitingToFill.delete(select);
    const value = select.value;
    const empty = select.querySelector('option[value=""]');
    select.replaceChildren();
    if (empty) select.appendChild(empty);
    select.appendChild(template.content.cloneNode(true));
    select.value = value;
    filled.add(select);
  }

  // A list of many items gets them when it is first used (focused, or pressed with a mouse, pen
  // or finger, which opens it), not when it is put on the page: ten rows over 5,000 tasks would
  // otherwise copy 75,000 options in at each week change, for the one or two lists the user
  // opens. Until then the list holds its chosen entry, which is all that the page shows and the
  // form posts; its template is already at hand, so it fills at once when used.
  const manyItems = 200;
  const waitingToFill = new WeakMap();  // list -> its template, until the list is first used

  function offerList(select, template) {
    if (!template || filled.has(select)) return;
    // A list already in use (focused before its items arrived) gets them now.
    if (template.content.childElementCount > manyItems && document.activeElement !== select) {
      waitingToFill.set(select, template);
    } else {
      fillList(select, template);
    }
  }

  function fillIfWaiting(select) {
    const template = waitingToFill.get(select);
    if (template) fillList(select, template);
  }

  ['focusin', 'pointerdown'].forEach(function (type) {
    document.addEventListener(type, function (e) {
      if (e.target && e.target.tagName === 'SELECT') fillIfWaiting(e.target);
    }, true);
  });

  // Fills the lists inside the given elements (or the elements themselves); the promise ends
  // when every list is filled, those fetched apart included.
  function fillLists(roots) {
    const waits = [];
    roots.forEach(function (root) {
      const selects = root.matches && root.matches('select[data-hw-list]') ? [root] : [];
      root.querySelectorAll('select[data-hw-list]').forEach(function (select) { selects.push(select); });
      selects.forEach(function (select) {
        if (filled.has(select)) return;
        const ready = templateReady(select.dataset.hwList);
        if (ready) waits.push(ready.then(function (template) { offerList(select, template); }));
      });
    });
    return Promise.all(waits);
  }

  // ---- Timers

  function startTimers() {
    for (const [el, id] of timers) {
      if (!document.body.contains(el)) {
        clearInterval(id);
        timers.delete(el);
      }
    }
    document.querySelectorAll('[data-hw-timer]').forEach(function (el) {
      const interval = parseInt(el.dataset.hwInterval, 10);
      if (timers.has(el) || !(interval > 0)) return;
      timers.set(el, setInterval(function () {
        const waiting = queue.some(function (job) { return job.kind === 'timer' && job.name === el.dataset.hwEvent; });
        if (!waiting && document.body.contains(el)) enqueue(jobFor(el, 'timer', 'a'));
      }, interval));
    });
  }

  // ---- Dialogs: they take the focus on their button and give it back when they close

  function openDialog(text, withCancel, link) {
    return new Promise(function (resolve) {
      const dialog = document.getElementById('hw-dialog');
      if (!dialog) {
        resolve(true);
        return;
      }
      // A menu entry that opened the box has lost the focus when its menu closed: the last
      // focused control stands for it.
      const returnTo = document.activeElement && document.activeElement !== document.body
        ? document.activeElement : lastFocused;
      dialog.querySelector('.hw-dialog-text').textContent = text;
      dialog.querySelector('.hw-dialog-cancel').hidden = !withCancel;
      const linkRow = dialog.querySelector('.hw-dialog-link');
      linkRow.hidden = !link;
      if (link) linkRow.querySelector('a').href = link;
      dialog.returnValue = '';
      dialog.addEventListener('close', function () {
        if (returnTo && returnTo !== document.body && document.body.contains(returnTo)) shownPartOf(returnTo).focus();
        resolve(dialog.returnValue === 'ok');
      }, { once: true });
      dialog.showModal();
      dialog.querySelector('.hw-dialog-ok').focus();
    });
  }

  let lastFocused = null;
  document.addEventListener('focusin', function (e) {
    if (!e.target.closest || !e.target.closest('dialog')) lastFocused = e.target;
  });

  // An entry of a menu that has closed meanwhile cannot take the focus: its menu's button does.
  function shownPartOf(el) {
    let target = el;
    for (;;) {
      const closed = target.closest('.hw-menubar [role=menu][hidden]');
      if (!closed || !closed.previousElementSibling) return target;
      target = closed.previousElementSibling;
    }
  }

  // Message boxes are shown one after another.
  function showMessage(text, link) {
    dialogChain = dialogChain.then(function () { return openDialog(text, false, link); });
    return dialogChain;
  }

  function ask(question) {
    dialogChain = dialogChain.then(function () { return openDialog(question, true, null); });
    return dialogChain;
  }

  function afterDialogs(action) {
    dialogChain = dialogChain.then(function () { action(); });
  }

  // ---- Commands

  function openWindow(url) {
    let target;
    try {
      target = new URL(url, window.location.href);
    } catch (err) {
      return;
    }
    if (target.protocol !== 'http:' && target.protocol !== 'https:') return;
    const opened = window.open(target.href);
    if (opened) {
      try { opened.opener = null; } catch (err) { /* another origin already cut it */ }
    } else {
      showMessage('The browser blocked a new window.', target.href);
    }
  }

  function focusControl(name) {
    const el = document.getElementById(name);
    if (!el) return;
    const focusable = el.matches(INTERACTIVE) ? el : el.querySelector('input:not([type=hidden]),select,textarea,button');
    if (focusable) focusable.focus();
  }

  function endSession(text) {
    ended = true;
    queue.length = 0;
    for (const id of timers.values()) clearInterval(id);
    timers.clear();
    setBusy(false);
    stopAliveWatch();
    const main = document.createElement('main');
    main.className = 'hw-ended-card';
    const p = document.createElement('p');
    p.className = 'hw-ended-text';
    p.textContent = text;
    const again = document.createElement('p');
    const link = document.createElement('a');
    link.href = '/';
    link.className = 'hw-button is-default';
    link.textContent = 'Log in again';
    again.appendChild(link);
    main.append(p, again);
    const header = document.querySelector('.hw-header');
    document.body.className = 'hw-page hw-ended';
    document.body.replaceChildren(...(header ? [header, main] : [main]));
    link.focus();
  }

  let focusRequested = false;

  function runCommand(command) {
    switch (command.type) {
      case 'message': showMessage(command.text, null); break;
      case 'open': openWindow(command.text); break;
      case 'submit':
        afterDialogs(function () {
          const f = form();
          if (command.validate && f && !f.reportValidity()) return;
          submit(command.text, 'click', command.arg || '');
        });
        break;
      case 'focus':
        focusRequested = true;
        afterDialogs(function () { focusControl(command.text); });
        break;
      case 'title': document.title = command.text; break;
      case 'end': endSession(command.text); break;
    }
  }

  function runCommands() {
    const holder = document.getElementById('hw-commands');
    if (!holder) return;
    let commands = [];
    try {
      commands = JSON.parse(holder.getAttribute('data-commands') || '[]');
    } catch (err) {
      commands = [];
    }
    holder.setAttribute('data-commands', '[]');
    commands.forEach(runCommand);
  }

  // ---- Answers that move the page on, and errors of asynchronous requests

  document.addEventListener('htmx:beforeOnLoad', function (e) {
    const xhr = e.detail.xhr;
    if (!xhr) return;
    if (xhr.status >= 200 && xhr.status < 300) lastContact = Date.now();
    if (xhr.getResponseHeader('HX-Redirect') || xhr.getResponseHeader('HX-Refresh')) {
      leaving = true;
      return;
    }
    if (xhr.status !== 200) return;
    e.preventDefault();  // htmx leaves the answer to us
    if (xhr.getResponseHeader('Hourwise-Page') === 'new') showNextPage(xhr.responseText);
    else applyAnswer(xhr.responseText);
  });

  // The event moved the session to another page and its answer is that page's document: it
  // takes the place of this one as a fresh load would, minus loading the style sheets and
  // scripts again. What belonged to the old page goes with it.
  function showNextPage(html) {
    const next = new DOMParser().parseFromString(html, 'text/html');
    if (!next.getElementById('hw-form')) {
      leaving = true;
      window.location.assign('/');
      return;
    }
    if (draftDirty) storeDraft();
    clearTimeout(draftTimer);
    draft = { key: '', gen: '' };
    draftDirty = false;
    queue.length = 0;
    lastEdit.clear();
    chosenText.clear();
    for (const id of timers.values()) clearInterval(id);
    timers.clear();
    dialogChain = Promise.resolve();
    focusRequested = false;
    lastFocused = null;
    document.title = next.title;
    document.documentElement.replaceChild(document.adoptNode(next.body), document.body);
    window.scrollTo(0, 0);
    answerFill = startPage();
  }
  document.addEventListener('htmx:responseError', function (e) {
    const status = e.detail.xhr ? e.detail.xhr.status : 0;
    showMessage(status === 403 ? 'The request was refused.' : 'The server could not handle the request.', null);
  });
  document.addEventListener('htmx:sendError', function () {
    showMessage('The server cannot be reached.', null);
  });

  // ---- Keeping the session alive while the user works, and saying so before it ends

  let lastContact = Date.now();
  let aliveInFlight = false;
  let aliveTimer = null;

  function sessionTimeoutMs() {
    const seconds = parseInt(document.body.dataset.hwTimeout || '0', 10);
    return seconds > 0 ? seconds * 1000 : 0;
  }

  // Input keeps the session alive: a small request once the last one is a while back. An idle
  // tab sends nothing and its session ends as it should.
  function userActive() {
    const timeout = sessionTimeoutMs();
    if (!timeout || ended || busy || aliveInFlight) return;
    if (Date.now() - lastContact < Math.min(60 * 1000, timeout / 4)) return;
    const token = document.getElementById('hw-csrf');
    if (!token) return;
    aliveInFlight = true;
    fetch('/$/alive', {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ __csrf: token.value }).toString(),
    }).then(function (response) {
      if (response.ok) {
        lastContact = Date.now();
        checkIdle();
      }
    }).catch(function () { /* the next input tries again */ }).finally(function () { aliveInFlight = false; });
  }

  ['keydown', 'pointerdown', 'input', 'wheel', 'touchstart'].forEach(function (type) {
    document.addEventListener(type, userActive, { capture: true, passive: true });
  });

  function warningBar() {
    let bar = document.getElementById('hw-idle-warning');
    if (!bar) {
      bar = document.createElement('div');
      bar.id = 'hw-idle-warning';
      bar.className = 'hw-notice hw-notice-warning';
      bar.setAttribute('role', 'alert');
      bar.hidden = true;
      const text = document.createElement('span');
      text.className = 'hw-notice-text';
      const stay = document.createElement('button');
      stay.type = 'button';
      stay.className = 'hw-button';
      stay.textContent = 'Stay logged in';
      stay.addEventListener('click', function () {
        lastContact = 0;
        userActive();
      });
      bar.append(text, stay);
      document.body.prepend(bar);
    }
    return bar;
  }

  function checkIdle() {
    const timeout = sessionTimeoutMs();
    if (!timeout || ended) return;
    const left = timeout - (Date.now() - lastContact);
    const existing = document.getElementById('hw-idle-warning');
    if (left > Math.min(WARN_BEFORE_END_MS, timeout / 5)) {
      if (existing) existing.hidden = true;
      return;
    }
    const bar = warningBar();
    bar.querySelector('.hw-notice-text').textContent = left > 0
      ? 'Your session ends in a minute unless you continue working.'
      : 'The session has ended. Unsaved entries are kept in this browser.';
    bar.querySelector('button').hidden = left <= 0;
    bar.hidden = false;
  }

  function stopAliveWatch() {
    clearInterval(aliveTimer);
    const bar = document.getElementById('hw-idle-warning');
    if (bar) bar.remove();
  }

  // ---- Unsaved grid entries are kept in the browser (by login, employee, period and billing
  // type, as the page names them) until they are saved, and offered back when that period
  // shows again in a later page, for instance after a new login.

  let draft = { key: '', gen: '' };
  let draftDirty = false;
  let draftTimer = null;

  function draftMarker() { return document.querySelector('.hw-draft'); }

  function pageInstance() {
    const field = document.querySelector('input[name="__page"]');
    return field ? field.value : '';
  }

  function draftFields() {
    return document.querySelectorAll('.hw-grid input[id]:not([type=hidden]):not([disabled]), .hw-grid select[id]:not([disabled])');
  }

  function readDraft(key) {
    try {
      const stored = JSON.parse(localStorage.getItem(DRAFT_PREFIX + key) || 'null');
      if (stored && Date.now() - stored.savedAt < DRAFT_MAX_AGE_MS) return stored;
    } catch (err) { /* unreadable: nothing kept */ }
    return null;
  }

  function storeDraft() {
    if (!draft.key || !draftDirty) return;
    const values = {};
    draftFields().forEach(function (el) {
      if (el.tagName === 'SELECT') {
        const option = el.options[el.selectedIndex];
        values[el.id] = { text: option && !option.hidden ? option.text : '' };
      } else {
        values[el.id] = el.value;
      }
    });
    try {
      localStorage.setItem(DRAFT_PREFIX + draft.key,
        JSON.stringify({ savedAt: Date.now(), page: pageInstance(), values: values }));
    } catch (err) { /* storage full or off: the entries are only on the page */ }
  }

  function forgetDraft(key) {
    try { localStorage.removeItem(DRAFT_PREFIX + key); } catch (err) { /* nothing kept */ }
  }

  document.addEventListener('input', function (e) {
    if (!draft.key || !e.target.closest('.hw-grid')) return;
    draftDirty = true;
    clearTimeout(draftTimer);
    draftTimer = setTimeout(storeDraft, 250);
  });

  // The marker holds "key#generation": a new generation means the grid now holds what is stored
  // (loaded or saved), a new key that another period or employee is shown.
  function watchDraft() {
    const marker = draftMarker();
    if (!marker) return;
    const text = marker.textContent;
    const cut = text.lastIndexOf('#');
    const next = { key: cut < 0 ? text : text.slice(0, cut), gen: cut < 0 ? '' : text.slice(cut + 1) };
    if (next.key === draft.key && next.gen === draft.gen) return;
    if (next.key === draft.key && draft.key) {
      forgetDraft(draft.key);  // saved (or loaded again from what is stored)
    } else if (draftDirty) {
      storeDraft();  // the entries of the period left behind stay kept
    }
    draft = next;
    draftDirty = false;
    clearTimeout(draftTimer);
    // After the new content is painted: the first read of the browser's storage in a session
    // can take a fifth of a second, which the grid need not wait for.
    requestAnimationFrame(function () { setTimeout(offerDraft, 0); });
  }

  function offerDraft() {
    const old = document.getElementById('hw-draft-offer');
    if (old) old.remove();
    const kept = draft.key ? readDraft(draft.key) : null;
    if (!kept || kept.page === pageInstance()) return;
    const bar = document.createElement('div');
    bar.id = 'hw-draft-offer';
    bar.className = 'hw-notice';
    bar.setAttribute('role', 'status');
    const text = document.createElement('span');
    text.className = 'hw-notice-text';
    text.textContent = 'Entries for this period that were not saved are kept in this browser (' +
      new Date(kept.savedAt).toLocaleString() + ').';
    const restore = document.createElement('button');
    restore.type = 'button';
    restore.className = 'hw-button is-default';
    restore.textContent = 'Restore entries';
    restore.addEventListener('click', function () {
      bar.remove();
      restoreDraft(kept);
    });
    const discard = document.createElement('button');
    discard.type = 'button';
    discard.className = 'hw-button';
    discard.textContent = 'Discard';
    discard.addEventListener('click', function () {
      bar.remove();
      forgetDraft(draft.key);
    });
    bar.append(text, restore, discard);
    const main = document.querySelector('main') || document.body;
    main.prepend(bar);
  }

  // Puts the kept entries back as if typed: lists first, row by row and left to right (each
  // choice reaches the server in order, so that a client narrows the projects before the
  // project is chosen), then the boxes, with one change so that the totals follow.
  function restoreDraft(kept) {
    let lastBox = null;
    const entries = Object.entries(kept.values);
    entries.forEach(function ([id, value]) {
      const el = document.getElementById(id);
      if (!el || el.tagName !== 'SELECT' || typeof value !== 'object') return;
      fillIfWaiting(el);
      const index = Array.prototype.findIndex.call(el.options, function (o) { return o.text === value.text && !o.hidden; });
      if (index < 0 || index === el.selectedIndex) return;
      el.selectedIndex = index;
      el.dispatchEvent(new Event('input', { bubbles: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
    });
    entries.forEach(function ([id, value]) {
      const el = document.getElementById(id);
      if (!el || el.tagName !== 'INPUT' || typeof value !== 'string' || el.value === value) return;
      el.value = value;
      el.dispatchEvent(new Event('input', { bubbles: true }));
      lastBox = el;
    });
    if (lastBox) lastBox.dispatchEvent(new Event('change', { bubbles: true }));
  }

  // Closing or reloading the tab with unsaved entries asks first; the page's own moves (to
  // another page, a new drawing, the end of the session) do not.
  window.addEventListener('beforeunload', function (e) {
    if (!draftDirty || leaving || ended) return;
    storeDraft();
    e.preventDefault();
    e.returnValue = '';
  });

  // ---- Keyboard

  function usable(el) {
    return el && !el.disabled && !el.closest('[hidden]') && el.offsetParent !== null;
  }

  function clickControl(selector) {
    const el = Array.prototype.find.call(document.querySelectorAll(selector), usable);
    if (!el) return false;
    // The box being typed in reports its change first, so that the click sees its value.
    const active = document.activeElement;
    if (active && active !== el && active.matches && active.matches('input,textarea')) active.blur();
    el.click();
    return true;
  }

  document.addEventListener('keydown', function (e) {
    if (e.defaultPrevented || ended) return;
    const dialogOpen = document.querySelector('dialog[open]');
    // Ctrl+S (Cmd+S) saves with the page's save button.
    if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.key === 's' || e.key === 'S')) {
      e.preventDefault();
      if (!dialogOpen) clickControl('#hw-form .is-save');
      return;
    }
    // Enter in a text or password box presses the page's default button.
    if (e.key === 'Enter' && !dialogOpen && e.target.matches &&
        e.target.matches('#hw-form input[type=text], #hw-form input[type=password]')) {
      if (clickControl('#hw-form .is-default')) e.preventDefault();
    }
  });

  // ---- Menus: one open at a time, closed by a choice, a click elsewhere or Escape; the arrow
  // keys move between entries. A menu is the list after its button (.hw-submenu).

  function menuOf(button) { return button.nextElementSibling; }

  function setMenuOpen(button, open) {
    const menu = menuOf(button);
    if (!menu) return;
    menu.hidden = !open;
    button.setAttribute('aria-expanded', open ? 'true' : 'false');
  }

  function closeMenus(except) {
    document.querySelectorAll('.hw-menubar .hw-submenu[aria-expanded="true"]').forEach(function (button) {
      if (!except || !button.parentElement.contains(except)) setMenuOpen(button, false);
    });
  }

  document.addEventListener('click', function (e) {
    const submenu = e.target.closest('.hw-menubar .hw-submenu');
    if (submenu) {
      if (submenu.getAttribute('aria-disabled') === 'true') return;
      const open = submenu.getAttribute('aria-expanded') !== 'true';
      closeMenus(open ? submenu : submenu.parentElement.parentElement);
      setMenuOpen(submenu, open);
      return;
    }
    if (e.target.closest('.hw-menubar [role=menuitem], .hw-menubar [role=menuitemcheckbox]')) {
      closeMenus(null);
    } else {
      closeMenus(e.target);
    }
  });

  function menuEntries(list) {
    return Array.prototype.filter.call(list.querySelectorAll(':scope > li > button'),
      function (el) { return !el.disabled && el.getAttribute('aria-disabled') !== 'true'; });
  }

  document.addEventListener('keydown', function (e) {
    const menubar = e.target.closest && e.target.closest('.hw-menubar');
    if (!menubar) return;
    if (e.key === 'Escape') {
      const open = e.target.closest('[role=menu]');
      closeMenus(null);
      if (open && open.previousElementSibling) open.previousElementSibling.focus();
      return;
    }
    const list = e.target.closest('[role=menu], [role=menubar]');
    if (!list) return;
    const horizontal = list.getAttribute('role') === 'menubar';
    const step = { ArrowDown: 1, ArrowUp: -1, ArrowRight: 1, ArrowLeft: -1 }[e.key];
    if (!step) return;
    if (horizontal && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
      const button = e.target.closest('.hw-submenu');
      if (button && button.getAttribute('aria-disabled') !== 'true') {
        e.preventDefault();
        closeMenus(button);
        setMenuOpen(button, true);
        const first = menuEntries(menuOf(button))[0];
        if (first) first.focus();
      }
      return;
    }
    if (!horizontal && (e.key === 'ArrowLeft' || e.key === 'ArrowRight')) return;
    const entries = menuEntries(list);
    const at = entries.indexOf(e.target);
    if (at < 0 || !entries.length) return;
    e.preventDefault();
    entries[(at + step + entries.length) % entries.length].focus();
  });

  document.addEventListener('keydown', function (e) {
    if (e.key === 'Escape' && !(e.target.closest && e.target.closest('.hw-menubar'))) closeMenus(null);
  });

  // ---- Start

  // The first field of the page takes the focus, unless the page asked for another.
  function focusFirstField() {
    if (focusRequested || (document.activeElement && document.activeElement !== document.body)) return;
    const fields = document.querySelectorAll(
      'main input:not([type=hidden]):not([disabled]):not([tabindex="-1"]), main select:not([disabled]):not([tabindex="-1"]), main textarea:not([disabled])');
    const first = Array.prototype.find.call(fields, usable);
    if (first) first.focus({ preventScroll: true });
  }

  // What a page needs once it is in place, loaded or put in place of the previous one. The
  // promise ends when its lists are filled.
  function startPage() {
    const filling = fillLists([document.body]);
    runCommands();
    startTimers();
    watchDraft();
    focusFirstField();
    return filling;
  }

  function start() {
    setBusy(false);
    startPage();
    lastContact = Date.now();
    aliveTimer = setInterval(checkIdle, 1000);
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
