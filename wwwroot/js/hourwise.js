// The browser side of the page framework. Controls carry data-hw-* attributes; this script
// reports their events to the server (asynchronously through htmx, or by submitting the page),
// runs the commands the server queues (message boxes, new windows, re-submission, focus), and
// blocks input while a request runs. No inline scripts: the page's content policy forbids them.
(function () {
  'use strict';

  const BUSY_DELAY_MS = 150;  // short requests finish before the overlay shows

  const queue = [];
  const timers = new Map();
  let busy = false;
  let busyTimer = null;
  let overlayShown = false;
  let ended = false;
  let dialogChain = Promise.resolve();

  function form() { return document.getElementById('hw-form'); }

  // ---- Busy indicator

  function setBusy(on) {
    busy = on;
    const overlay = document.getElementById('hw-busy');
    clearTimeout(busyTimer);
    if (on) {
      busyTimer = setTimeout(function () {
        overlayShown = true;
        if (overlay) overlay.hidden = false;
      }, BUSY_DELAY_MS);
    } else {
      overlayShown = false;
      if (overlay) overlay.hidden = true;
    }
  }

  // Keys typed while the overlay is shown would go to a page that is about to change.
  document.addEventListener('keydown', function (e) {
    if (overlayShown) {
      e.preventDefault();
      e.stopPropagation();
    }
  }, true);

  // A page restored from the back/forward cache must not keep the overlay of its submission.
  window.addEventListener('pageshow', function (e) {
    if (e.persisted) setBusy(false);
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
    setBusy(true);
    htmx.ajax('POST', '/$/event', {
      source: form(),
      swap: 'none',
      values: { __event: job.name, __kind: job.kind, __arg: job.arg },
    }).then(finished, finished);
  }

  function finished() {
    setBusy(false);
    runCommands();
    startTimers();
    pump();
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
    setBusy(true);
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

  // ---- Dialogs

  function openDialog(text, withCancel, link) {
    return new Promise(function (resolve) {
      const dialog = document.getElementById('hw-dialog');
      if (!dialog) {
        resolve(true);
        return;
      }
      dialog.querySelector('.hw-dialog-text').textContent = text;
      dialog.querySelector('.hw-dialog-cancel').hidden = !withCancel;
      const linkRow = dialog.querySelector('.hw-dialog-link');
      linkRow.hidden = !link;
      if (link) linkRow.querySelector('a').href = link;
      dialog.returnValue = '';
      dialog.addEventListener('close', function () { resolve(dialog.returnValue === 'ok'); }, { once: true });
      dialog.showModal();
      dialog.querySelector('.hw-dialog-ok').focus();
    });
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
    const main = document.createElement('main');
    const p = document.createElement('p');
    p.className = 'hw-ended-text';
    p.textContent = text;
    main.appendChild(p);
    document.body.className = 'hw-page hw-ended';
    document.body.replaceChildren(main);
  }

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
      case 'focus': afterDialogs(function () { focusControl(command.text); }); break;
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

  // ---- Errors of asynchronous requests

  document.addEventListener('htmx:responseError', function (e) {
    const status = e.detail.xhr ? e.detail.xhr.status : 0;
    showMessage(status === 403 ? 'The request was refused.' : 'The server could not handle the request.', null);
  });
  document.addEventListener('htmx:sendError', function () {
    showMessage('The server cannot be reached.', null);
  });

  // ---- Menus: one open at a time, closed by a choice, a click elsewhere or Escape

  function closeMenus(except) {
    document.querySelectorAll('.hw-menubar details[open]').forEach(function (d) {
      if (!except || !d.contains(except)) d.open = false;
    });
  }

  document.addEventListener('click', function (e) {
    const summary = e.target.closest('.hw-menubar summary');
    if (summary && summary.getAttribute('aria-disabled') === 'true') {
      e.preventDefault();
      return;
    }
    if (e.target.closest('.hw-menubar [role=menuitem], .hw-menubar [role=menuitemcheckbox]') && !summary) {
      closeMenus(null);
    } else {
      closeMenus(e.target);
    }
  });

  document.addEventListener('keydown', function (e) {
    if (e.key === 'Escape') closeMenus(null);
  });

  // ---- Start

  function start() {
    setBusy(false);
    runCommands();
    startTimers();
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
