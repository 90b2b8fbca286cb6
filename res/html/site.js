// The small scripts of the administration pages. Each feature looks for its own elements and
// does nothing on pages without them, so every page loads this one file and no page needs an
// inline script or event attribute (the pages are sent with a strict Content-Security-Policy).
(function() {
'use strict';

function all(selector, root) {
  return Array.prototype.slice.call((root || document).querySelectorAll(selector));
}
function byId(id, doc) { return (doc || document).getElementById(id); }
function utf8Length(text) { return new TextEncoder().encode(text).length; }

// ---- Field checks: the message goes next to the field (its id + "-msg"). ----

function showProblem(field, text) {
  var msg = byId((field.getAttribute('data-msg') || field.id) + '-msg');
  if (msg) msg.textContent = text;
  if (text)
    field.setAttribute('aria-invalid', 'true');
  else
    field.removeAttribute('aria-invalid');
  return !text;
}

var HEX = /^[0-9A-Fa-f]+$/;
var PRINTABLE = /^[\x20-\x7e]+$/;

// WEP keys: 5 or 13 characters (64 or 128 bits), or 10 or 26 hexadecimal digits.
function keyBits(text) {
  if (text.length === 5 || (text.length === 10 && HEX.test(text))) return 64;
  if (text.length === 13 || (text.length === 26 && HEX.test(text))) return 128;
  return 0;
}

function keyInUse(form) {
  var chosen = form.querySelector('input[name="wl_key"]:checked');
  return byId('key' + (chosen ? chosen.value : '1'));
}

function wepOn(form) {
  var wep = form.querySelector('select[name="wl_wep"]');
  return wep && !wep.disabled && wep.value === '1';
}

// MAC addresses as typed: six pairs with ":" or "-" between them, or twelve digits.
function normalMac(text) {
  var t = text.trim();
  if (/^([0-9A-Fa-f]{2}[:-]){5}[0-9A-Fa-f]{2}$/.test(t)) t = t.replace(/[:-]/g, '');
  if (!/^[0-9A-Fa-f]{12}$/.test(t)) return '';
  return t.toUpperCase().match(/../g).join(':');
}

var checks = {
  ssid: function(field) {
    var bytes = utf8Length(field.value);
    if (!field.value) return 'Enter a network name.';
    if (bytes > 32) return 'The name takes ' + bytes + ' bytes; at most 32 fit.';
    return '';
  },
  'wep-key': function(field) {
    var text = field.value;
    var length = byId(field.id + '-len');
    if (!text) {
      return wepOn(field.form) && keyInUse(field.form) === field ?
          'WEP is on: enter the key in use.' :
          '';
    }
    if (!PRINTABLE.test(text)) return 'Use plain ASCII characters only.';
    var bits = keyBits(text);
    if (!bits) return 'A key has 5 or 13 characters, or 10 or 26 hexadecimal digits (0-9, A-F).';
    if (length && Number(length.value) !== bits) {
      return length.value === '64' ? 'A 64-bit key has 5 characters or 10 hexadecimal digits.' :
                                     'A 128-bit key has 13 characters or 26 hexadecimal digits.';
    }
    return '';
  },
  range: function(field) {
    var text = field.value.trim();
    var low = Number(field.min), high = Number(field.max);
    if (!/^\d+$/.test(text) || Number(text) < low || Number(text) > high) {
      return 'Enter a whole number from ' + low + ' to ' + high + '.';
    }
    return '';
  },
  mac: function(field) {
    var mac = normalMac(field.value);
    if (!field.value.trim()) return 'Enter a MAC address.';
    if (!mac)
      return 'Write the address as six pairs of hexadecimal digits, like 00:1A:2B:3C:4D:5E.';
    // A station's own address: not a group address (lowest bit of the first byte), not zeros.
    if (parseInt(mac.slice(0, 2), 16) & 1) return mac + ' is a group address, not a station\'s.';
    if (mac === '00:00:00:00:00:00') return 'Enter the address of a station.';
    if (macList().indexOf(mac) >= 0) return mac + ' is already in the list.';
    if (macList().length >= 32) return 'The list is full (32 addresses); remove one first.';
    return '';
  },
  password: function(field) {
    if (!field.value) return 'Enter the new password.';
    if (utf8Length(field.value) > 259) return 'The password is too long (at most 259 bytes).';
    return '';
  },
  confirm: function(field) {
    return field.value === byId(field.getAttribute('data-confirm')).value ?
        '' :
        'The two new passwords differ.';
  },
  address: function(group) {
    var boxes = all('input', group);
    var texts = boxes.map(function(box) { return box.value.trim(); });
    var problem = '';
    var optional = group.hasAttribute('data-optional');
    boxes.forEach(function(box) { box.removeAttribute('aria-invalid'); });
    if (optional && texts.join('') === '') return '';
    boxes.forEach(function(box, i) {
      if (!/^\d{1,3}$/.test(texts[i]) || Number(texts[i]) > 255) {
        box.setAttribute('aria-invalid', 'true');
        problem = 'Each of the four parts is a number from 0 to 255.';
      }
    });
    if (!problem && group.hasAttribute('data-mask')) {
      var bits = texts.map(function(t) { return ('00000000' + Number(t).toString(2)).slice(-8); })
                     .join('');
      if (!/^1+0*$/.test(bits)) problem = 'A subnet mask has its ones first, like 255.255.255.0.';
    }
    return problem;
  }
};

// An address is a group of four boxes: the boxes are marked, the message is the group's.
function isGroup(field) { return field.getAttribute('data-check') === 'address'; }
function report(field, text) {
  if (!isGroup(field)) return showProblem(field, text);
  var msg = byId(field.id + '-msg');
  if (msg) msg.textContent = text;
  if (!text) all('input', field).forEach(function(box) { box.removeAttribute('aria-invalid'); });
  return !text;
}

// Runs the checks of the enabled fields inside `root`; focuses the first field that fails.
function checkAll(root) {
  var first = null;
  all('[data-check]', root).forEach(function(field) {
    if (field.disabled || field.closest('fieldset:disabled')) {
      report(field, '');
      return;
    }
    var text = checks[field.getAttribute('data-check')](field);
    report(field, text);
    if (text && !first) first = isGroup(field) ? field.querySelector('[aria-invalid]') : field;
  });
  if (first) first.focus();
  return !first;
}

function initChecks() {
  all('form').forEach(function(form) {
    if (form.hasAttribute('data-wizard')) return;  // checked step by step, see initWizard
    form.addEventListener('submit', function(event) {
      if (!checkAll(form)) event.preventDefault();
    });
  });
  // A field that was wrong is checked again as it changes, so its message goes away.
  document.addEventListener('input', function(event) {
    var field = event.target.closest && event.target.closest('[data-check]');
    if (field && (field.getAttribute('aria-invalid') || field.querySelector('[aria-invalid]'))) {
      report(field, checks[field.getAttribute('data-check')](field));
    }
  });
}

// ---- WEP keys: the length choice follows a typed key; "Show keys" reveals them. ----

function initKeys() {
  all('input[data-check="wep-key"]').forEach(function(key) {
    var length = byId(key.id + '-len');
    key.addEventListener('input', function() {
      var bits = keyBits(key.value);
      if (length && bits) length.value = String(bits);
    });
    key.addEventListener('change', function() { showProblem(key, checks['wep-key'](key)); });
    if (length) {
      length.addEventListener('change', function() { showProblem(key, checks['wep-key'](key)); });
    }
  });
  all('input[data-show-keys]').forEach(function(box) {
    box.addEventListener('change', function() {
      all('input[data-check="wep-key"]', box.form)
          .forEach(function(key) { key.type = box.checked ? 'text' : 'password'; });
    });
  });
}

// ---- Small display helpers. ----

function initDisplay() {
  // Selects whose current value comes as text (MAC_MODE).
  all('select[data-value]').forEach(function(select) {
    var value = select.getAttribute('data-value');
    if (all('option', select).some(function(o) { return o.value === value; })) {
      select.value = value;
    }
  });
  // The SSID tag sends the name between single quotes; they are dropped for display.
  all('[data-quoted]').forEach(function(name) {
    var text = name.textContent;
    if (text.length >= 2 && text[0] === '\'' && text[text.length - 1] === '\'') {
      name.textContent = text.slice(1, -1);
    }
  });
  // ON/OFF badges.
  all('[data-onoff]').forEach(function(badge) {
    if (badge.textContent.trim() === 'ON') badge.classList.add('on');
  });
  // A dotted address without any number (no default gateway).
  all('[data-address]').forEach(function(cell) {
    if (/^[.\s]*$/.test(cell.textContent)) cell.textContent = 'None';
  });
  // A picture the server makes for each request (the QR code) that it could not give: its
  // note says why instead.
  all('img[data-missing-note]').forEach(function(img) {
    function missing() {
      var figure = img.closest('figure') || img;
      figure.hidden = true;
      byId(img.getAttribute('data-missing-note')).hidden = false;
    }
    img.addEventListener('error', missing);
    if (img.complete && img.naturalWidth === 0) missing();
  });
  // Tables that may come without rows: show their "none" note instead.
  all('table[data-empty-note]').forEach(function(table) {
    if (!table.querySelector('tbody tr')) {
      table.hidden = true;
      byId(table.getAttribute('data-empty-note')).hidden = false;
    }
  });
}

// ---- Address page: the four-part fields are off while DHCP is chosen. ----

function initDhcp() {
  var radios = all('input[type="radio"][name="DHCP"]');
  var fixed = byId('static-address');
  if (!radios.length || !fixed) return;
  if (!radios.some(function(r) { return r.checked; })) {
    radios.filter(function(r) { return r.value === '0'; })[0].checked = true;
  }
  function apply() {
    var dhcp = radios.some(function(r) { return r.checked && r.value === '1'; });
    fixed.disabled = dhcp;
    if (dhcp) all('.field-msg', fixed).forEach(function(m) { m.textContent = ''; });
  }
  radios.forEach(function(r) { r.addEventListener('change', apply); });
  apply();
}

// ---- MAC access list: the table is built from the server's list. ----

var macs = null;
function macList() {
  if (macs) return macs;
  macs = [];
  var block = byId('wl-maclist');
  if (!block) return macs;
  // The server writes 'wl_mac[i] = "AA:BB:CC:DD:EE:FF";' lines; they are read as data, not run.
  var pattern = /wl_mac\[(\d+)\]\s*=\s*"([^"]*)"/g;
  var found = [];
  var match;
  while ((match = pattern.exec(block.textContent)) !== null) {
    found.push({index: Number(match[1]), text: match[2]});
  }
  found.sort(function(a, b) { return a.index - b.index; });
  macs = found.map(function(entry) { return normalMac(entry.text) || entry.text; });
  return macs;
}

function initMacTable() {
  var body = byId('mac-rows');
  var template = byId('mac-row');
  if (!body || !template) return;
  var list = macList();
  list.forEach(function(mac, i) {
    var row = template.content.firstElementChild.cloneNode(true);
    row.querySelector('.num').textContent = String(i + 1);
    row.querySelector('.mac').textContent = mac;
    row.querySelector('input[name="tab_entry"]').value = mac;
    row.querySelector('button').setAttribute('aria-label', 'Remove ' + mac);
    body.appendChild(row);
  });
  var count = byId('mac-count');
  if (count) count.textContent = list.length + ' of 32 addresses';
  var empty = byId('mac-empty');
  if (empty) empty.hidden = list.length > 0;
  byId('mac-table').hidden = list.length === 0;
}

// ---- Setup wizard: one step shown at a time; the form is sent at the end. ----

function initWizard() {
  var form = byId('wizard');
  if (!form) return;
  var steps = all('section[data-step]', form);
  var marks = all('#wizard-steps li');
  var wep = byId('wz-wep');
  var wepFields = byId('wz-wep-fields');
  var current = 0;

  // An open network goes with open-system authentication and sends no key.
  function applyWep() {
    var on = wep.value === '1';
    wepFields.hidden = !on;
    wepFields.disabled = !on;
    byId('wz-open-auth').disabled = on;
  }
  function text(id) {
    var field = byId(id);
    return field.tagName === 'SELECT' ? field.options[field.selectedIndex].text : field.value;
  }
  function summarize() {
    byId('sum-ssid').textContent = text('wz-ssid');
    byId('sum-channel').textContent = text('wz-channel');
    byId('sum-security').textContent = wep.value === '1' ?
        'WEP, ' + text('wz-auth').toLowerCase() + ' authentication, key 1' :
        'None (open network)';
  }
  function show(index, focus) {
    current = index;
    steps.forEach(function(step, i) { step.hidden = i !== index; });
    marks.forEach(function(mark, i) {
      if (i === index)
        mark.setAttribute('aria-current', 'step');
      else
        mark.removeAttribute('aria-current');
    });
    if (index === steps.length - 1) summarize();
    if (focus) steps[index].querySelector('h2').focus();
  }

  all('[data-wizard-nav]', form).forEach(function(nav) { nav.hidden = false; });
  byId('wizard-steps').hidden = false;
  byId('wz-summary').hidden = false;
  form.addEventListener('click', function(event) {
    var button = event.target.closest('button');
    if (!button) return;
    if (button.hasAttribute('data-wizard-next') && checkAll(steps[current])) {
      show(current + 1, true);
    } else if (button.hasAttribute('data-wizard-back')) {
      show(current - 1, true);
    }
  });
  // Enter in a field of an earlier step goes to the next step rather than saving.
  form.addEventListener('submit', function(event) {
    if (current < steps.length - 1) {
      event.preventDefault();
      if (checkAll(steps[current])) show(current + 1, true);
    } else if (!checkAll(form)) {
      event.preventDefault();
    }
  });
  wep.addEventListener('change', applyWep);
  applyWep();
  show(0, false);
}

// ---- Shell: the menu marks the page shown; the skip link and menu links move focus. ----

function initShell() {
  var menu = byId('menu-frame');
  var content = byId('content-frame');
  if (!menu || !content) return;
  var product = document.title;
  var fromMenu = false;

  function pageName() {
    var doc = content.contentDocument;
    var named = doc && doc.body && doc.body.getAttribute('data-menu');
    if (named) return named;
    var path = content.contentWindow.location.pathname;
    return path.slice(path.lastIndexOf('/') + 1);
  }
  function mark() {
    var doc = menu.contentDocument;
    if (!doc || !content.contentDocument) return;
    var name = pageName();
    all('a[href]', doc).forEach(function(link) {
      if (link.getAttribute('href') === name)
        link.setAttribute('aria-current', 'page');
      else
        link.removeAttribute('aria-current');
    });
  }
  function focusContent() {
    var doc = content.contentDocument;
    var heading = doc && doc.querySelector('h1');
    content.contentWindow.focus();
    if (heading) heading.focus();
  }

  function menuLoaded() {
    mark();
    menu.contentDocument.addEventListener('click', function(event) {
      if (event.target.closest && event.target.closest('a[target="content"]')) fromMenu = true;
    });
  }
  function contentLoaded() {
    mark();
    var doc = content.contentDocument;
    if (doc && doc.title) document.title = doc.title + ' \u2013 ' + product;
    if (fromMenu) {
      fromMenu = false;
      focusContent();
    }
  }
  function loaded(frame) {
    var doc = frame.contentDocument;
    return doc && doc.readyState === 'complete' && doc.URL !== 'about:blank';
  }
  menu.addEventListener('load', menuLoaded);
  content.addEventListener('load', contentLoaded);
  // A frame may have finished before this script ran.
  if (loaded(menu)) menuLoaded();
  if (loaded(content)) contentLoaded();
  var skip = byId('skip-link');
  if (skip) {
    skip.addEventListener('click', function(event) {
      event.preventDefault();
      focusContent();
    });
  }
}

function start() {
  initDisplay();
  initChecks();
  initKeys();
  initDhcp();
  initMacTable();
  initWizard();
  initShell();
}

if (document.readyState === 'loading')
  document.addEventListener('DOMContentLoaded', start);
else
  start();
})();
