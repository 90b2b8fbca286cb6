#!/usr/bin/python3
"""Static check of the administration site (res/html).

  check_pages.py [HTML_DIR]   check the pages; prints one line per fault and exits 1 when any
  check_pages.py --self-test  breaks copies of the pages on purpose, one fault at a time, and
                              makes sure the check finds each of them

The pages are templates: the server replaces each "<%NAME%>" tag by a value of the running access
point and hands the forms to its handlers. The check expands the tags with sample values the way
the server's scanner does (in access-point and in gateway mode) and reads the result with
html.parser: header blocks, forms against the handlers' fields, tags against the catalogue,
links and the rules of the logout pages; and what a keyboard or screen-reader user needs: a label
with text for every control (also those a tag writes, named with the tag), label and aria
references that name an element, unique ids, a <title>, one <h1>, a <main> landmark (a <nav> on
the menu pages), and in style.css a visible focus ring of enough contrast that no rule takes away.
Faults name the file and, where there is one, the line.
"""

import html.parser
import os
import re
import shutil
import sys
import tempfile

# ---- What the server reads and writes (kept in step with ap/web). ----

# The fields each form URL's handler reads.
HANDLER_FIELDS = {
    'w_ss.asp': {'SSID', 'Channel'},
    # (wl_gmode is not here: the access-point device has no 54g mode, so the handler ignores it.)
    'w_rs.asp': {'Preamble', 'RTSThreshold', 'FRAGThreshold', 'wl_rate', 'wl_rateset'},
    'w_e.asp': {'wl_wep', 'wl_auth', 'wl_key', 'wl_key1', 'wl_key2', 'wl_key3', 'wl_key4'},
    'w_a.asp': {'tab_entry', 'tab_op', 'wl_macmode'},
    'wizard.asp': {'next_page', 'SSID', 'Channel', 'wl_auth', 'wl_wep', 'wl_key1'},
    'ip.asp': {'DHCP'} | {'%s%d' % (f, i) for f in ('IPAddr', 'Subnet', 'Gateway')
                          for i in range(1, 5)},
    'password.asp': {'oPwd', 'nPwd'},
    # The reset reads no field; the button's pair keeps the POST body from being empty, which
    # the server would answer with 501.
    'resetdefault.asp': {'confirm'},
    # The station page's Disconnect and Block forms (written by the ASSC_DETAILS tag).
    'sta_drop.asp': {'mac'},
    'sta_block.asp': {'mac'},
}

# The values a handler understands for the fields that take a fixed set.
FIELD_VALUES = {
    'Channel': {str(c) for c in range(1, 15)},
    'Preamble': {'0', '1'},
    'wl_rate': {str(r) for r in range(-1, 10)},
    'wl_rateset': {'1', '2', '3'},
    'wl_wep': {'0', '1'},
    'wl_auth': {'0', '1'},
    'wl_key': {'1', '2', '3', '4'},
    'tab_op': {'0', '1'},
    'wl_macmode': {'disabled', 'deny', 'allow'},
    'DHCP': {'0', '1'},
}

# The pages whose handler answers with them; each has one place for the handler's message.
# (s_p.asp answers a password form that is refused for another cause than a wrong old password,
# such as a new password that is too long.)
ANSWER_PAGES = {'w_ss.asp', 'w_rs.asp', 'w_rsb.asp', 'w_e.asp', 'w_a.asp', 'wizard.asp',
                'l_ips.asp', 's_p.asp', 's_papply.asp', 's_p_wrong.asp', 'resetdefault.asp',
                'w_sta.asp'}
FORM_MESSAGE = '<!--form-message-->'

# What the server's handler answers with no file behind it: the station forms (answered with
# w_sta.asp) and the QR code picture it makes for each request.
HANDLER_URLS = {'sta_drop.asp', 'sta_block.asp', 'qr.png'}

# Form URLs that change something on a plain GET: nothing may link to them or load them.
SIDE_EFFECT_URLS = {'ip.asp', 'password.asp', 'resetdefault.asp'}

# Pages the server and the handlers name.
REQUIRED_PAGES = {
    'index.asp', 'indexG.asp', 'w_menu.asp', 'w_menu_no_assoc.asp', 'w_ss.asp', 'w_rs.asp',
    'w_rsb.asp', 'w_e.asp', 'w_a.asp', 'w_sta.asp', 'l_ips.asp', 'ip.asp', 's_p.asp',
    'password.asp', 's_papply.asp', 's_p_wrong.asp', 'wizard.asp', 'w_done.asp', 'reset.asp',
    'resetdefault.asp', 'logout.asp', 'logout2.asp', 'logoutG.asp',
}
SHELLS = {'index.asp', 'indexG.asp'}
MENUS = {'w_menu.asp', 'w_menu_no_assoc.asp'}

# Served without a password: the logout pages, and files ending in these.
LOGOUT_PAGES = {'logout.asp', 'logout2.asp', 'logoutG.asp'}
EXEMPT_ENDINGS = ('.css', '.js', '.gif', '.jpg')
PUBLIC_TAGS = {'GW_AP_HOME', 'GW_AP_LOGOUT', 'GW_COMMENT_HEAD', 'GW_COMMENT_END'}

# ---- The tag catalogue with sample values. ----

SAMPLE_SSID = 'Home & "Office"'
SAMPLE_KEY = 'ab<c>'


def escape(text):
    return (text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
            .replace('"', '&quot;').replace("'", '&#39;'))


RATE_LABELS = ['Auto', '1Mbps', '2Mbps', '5.5Mbps', '11Mbps', '12Mbps', '18Mbps', '24Mbps',
               '36Mbps', '48Mbps', '54Mbps']


def exact_tags(gateway):
    sbd = '<font class="sbd">%s</font>'
    return {
        'SSID': escape(SAMPLE_SSID),  # the quote rule is applied by expand()
        'CHANNEL': '6',
        'CHANNEL_SELECT': ''.join('<option selected>%d</option>' % c if c == 6
                                  else '<option>%d</option>' % c for c in range(1, 14)),
        'DRIVER_VERSION': '5.1.2600.12',
        'IP_ADDRESS': '192.168.0.1',
        'IP_ADDRESS_WITH_PORT': '192.168.0.1:8080',
        'GW_AP_HOME': 'indexG.asp' if gateway else 'index.asp',
        'GW_AP_LOGOUT': 'logoutG.asp' if gateway else 'logout.asp',
        'GW_COMMENT_HEAD': '<!--' if gateway else '',
        'GW_COMMENT_END': '-->' if gateway else '',
        'W_MENU_HTM': 'w_menu.asp',
        'NET_MASK': '255.255.255.0',
        'DHCP_STATUS': 'OFF',
        'MAC_ADDRESS': '00:0C:41:12:34:56',
        'AUTHENTICATION_TYPE': 'Open System',
        'WEP_STATUS': 'ON',
        'LINK_SPEED': 'Auto',
        'ASSC_CLIENT_COUNT': '1',
        'ASSC_LIST': '<tr><td align="center">0</td><td align="center">00:11:22:33:44:55</td>'
                     '<td align="center">Associated</td></tr>',
        'ASSC_DETAILS': ''.join(
            '<tr><th scope="row" class="mono">%s</th><td class="mono">%s</td><td>-52 dBm</td>'
            '<td>12 min 5 s</td><td class="row-actions">'
            '<form method="post" action="sta_drop.asp"><input type="hidden" name="mac" '
            'value="%s"><button type="submit" class="small secondary" aria-label="Disconnect %s">'
            'Disconnect</button></form>'
            '<form method="post" action="sta_block.asp"><input type="hidden" name="mac" '
            'value="%s"><button type="submit" class="small danger" aria-label="Block %s">'
            'Block</button></form></td></tr>' % (mac, address, mac, mac, mac, mac)
            for mac, address in (('00:11:22:33:44:55', '192.168.0.100'),
                                 ('00:11:22:33:44:56', '<span title="not known">\u2014</span>'))),
        'SSID_TEXT': escape(SAMPLE_SSID),
        'PREAMBLE_TYPE': ('<option value = "0">' + sbd % 'Long Preamble' + '</option>'
                          '<option selected value = "1">' + sbd % 'Auto' + '</option>'),
        'RTS_THRESHOLD': '2347',
        'FRAG_THRESHOLD': '2346',
        'LINK_SPEED_SELECT': ''.join(
            '<option value="%d" %s>%s</option>' % (r, 'selected' if r == -1 else '',
                                                   RATE_LABELS[r + 1]) for r in range(-1, 10)),
        '54G_MODE_SELECT': '',
        'WEP_STATUS_RADIO': ('<input type="radio" name="wl_wep" checked value="1"> Enable '
                             '<input type="radio" name="wl_wep" value="0"> Disable'),
        'AUTHENTICATION_SELECT': ('<option value="0" name="auth_mode" selected>' + sbd % 'Open' +
                                  '</option><option value="1" name="auth_mode">' +
                                  sbd % 'Shared' + '</option>'),
        'wl_maclist': 'var wl_mac = new Array();wl_mac[0] = "00:11:22:33:44:55";',
        'MAC_MODE': 'allow',
        'WEP_ENABLE_SELECT': 'selected',
        'WEP_DISABLE_SELECT': '',
        'OPEN_SYSTEM_SELECT': 'selected',
        'SHARED_SYSTEM_SELECT': '',
        'DHCP_CHECK': '',
        'PASSWORD': '',
        'APPLICATION_VERSION': '1.0.0.7',
    }


def digit_tag(name):
    """The value of a tag with a digit, or None when the name is not one."""
    for prefix, value in (
            ('RATE_SET_SELECT_', lambda d: 'selected' if d == 1 else ''),
            ('WL_KEY_SELECT_', lambda d: 'checked' if d == 1 else ''),
            ('WL_KEY_VALUE', lambda d: escape(SAMPLE_KEY) if d == 1 else ''),
            ('WL_KEY_LENTH_SELECT_64BIT_', lambda d: 'selected' if d == 1 else ''),
            ('WL_KEY_LENTH_SELECT_128BIT_', lambda d: ''),
            ('IPAddr', lambda d: ['192', '168', '0', '1'][d - 1]),
            ('Subnet', lambda d: ['255', '255', '255', '0'][d - 1]),
            ('Gateway', lambda d: ['192', '168', '0', '254'][d - 1])):
        if name.startswith(prefix) and name[len(prefix):] in ('1', '2', '3', '4'):
            return value(int(name[-1]))
    return None


TAG = re.compile(r'<%(.*?)%>', re.S)

# The tags whose text holds elements a person uses (ap/web/tag_scanner.cpp) and what they write:
# 'options' tags write <option> elements and must stand inside a <select> (whose label names
# them); 'controls' tags write form controls, which need labels where the tag stands.
GENERATING_TAGS = {
    'CHANNEL_SELECT': 'options',         # <option> for channels 1 to 13
    'PREAMBLE_TYPE': 'options',          # Long Preamble / Auto
    'LINK_SPEED_SELECT': 'options',      # Auto, 1Mbps ... 54Mbps
    '54G_MODE_SELECT': 'options',        # Auto / G-only (empty on the access-point device)
    'AUTHENTICATION_SELECT': 'options',  # Open / Shared
    'WEP_STATUS_RADIO': 'controls',      # two radio inputs wl_wep, no id, "Enable"/"Disable"
                                         # as plain text after them: wrap the tag in a <label>
    'ASSC_DETAILS': 'controls',          # per station: hidden mac inputs and Disconnect/Block
                                         # buttons named by their aria-label
}
CONTROL_MARKUP = re.compile(r'<(input|select|textarea|button|option)\b', re.I)


class Faults:
    def __init__(self):
        self.lines = []

    def add(self, page, text):
        line = '%s: %s' % (page, text)
        if line not in self.lines:
            self.lines.append(line)


def expand(page, text, gateway, faults):
    """The page as the server's scanner sends it, with the sample values."""
    exact = exact_tags(gateway)
    upper = {k.upper(): k for k in exact}
    out = []
    pos = 0
    while True:
        start = text.find('<%', pos)
        if start < 0:
            out.append(text[pos:])
            break
        out.append(text[pos:start])
        end = text.find('%>', start + 2)
        if end < 0:
            faults.add(page, 'a "<%" without its "%>"')
            out.append(text[start:])
            break
        name = text[start + 2:end]
        pos = end + 2
        if len(name) > 63:
            faults.add(page, 'the tag "%s..." is longer than 63 bytes' % name[:20])
            continue
        if name in exact:
            value = exact[name]
        elif name.upper() in upper:
            faults.add(page, 'write the tag %s as %s' % (name, upper[name.upper()]))
            value = exact[upper[name.upper()]]
        else:
            value = digit_tag(name)
            if value is None:
                faults.add(page, 'unknown tag <%%%s%%>' % name)
                continue
        if name in GENERATING_TAGS:
            # Marks where the tag's text begins and ends, for the checks of generated controls.
            value = '<?tag %s?>%s<?/tag?>' % (name, value)
        if name == 'SSID':
            before = out[-1][-1:] if out[-1] else ''
            if before == '>':
                faults.add(page, 'the SSID tag directly after ">" (its quote would replace the '
                                 '">"); write it after a double quote')
            elif before != '"':
                faults.add(page, 'the SSID tag must follow a double quote (value="<%SSID%>)')
            if before:
                out[-1] = out[-1][:-1] + "'"
            value += "'"
        out.append(value)
    return ''.join(out)


# ---- Reading a page. ----

LABELABLE = {'input', 'select', 'textarea', 'button', 'meter', 'output', 'progress'}
VOID = {'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source',
        'track', 'wbr'}


class Page(html.parser.HTMLParser):
    def __init__(self, first_line=1):
        super().__init__(convert_charrefs=True)
        self.line_offset = first_line - 1  # the page's lines before the parsed text
        self.elements = []      # dicts: tag, attrs, in_label, label, form, options, line, text
        self.open = []          # the elements open now (void elements are never open)
        self.labels = []        # the <label> elements open now
        self.origin = None      # the generating tag whose text is being read
        self.generated = []     # (tag name, line, inside a select, inside a label)
        self.forms = []         # attrs dict of each form
        self.form = None
        self.label_depth = 0
        self.option = None      # [attrs, text] of the option being read
        self.select = None      # the select element being read
        self.script = None
        self.title = ''
        self.in_title = False
        self.raw_scripts = []   # (attrs, text) of scripts without src

    def handle_starttag(self, tag, attrs):
        attrs = {k: (v if v is not None else '') for k, v in attrs}
        element = {'tag': tag, 'attrs': attrs, 'in_label': self.label_depth > 0,
                   'label': self.labels[-1] if self.labels else None, 'form': self.form,
                   'options': [], 'line': self.getpos()[0] + self.line_offset, 'text': '',
                   'origin': self.origin}
        self.elements.append(element)
        if tag not in VOID:
            self.open.append(element)
        if tag == 'form':
            self.forms.append(attrs)
            self.form = len(self.forms) - 1
        elif tag == 'label':
            self.label_depth += 1
            self.labels.append(element)
        elif tag == 'select':
            self.select = element
        elif tag == 'option':
            self.option = [attrs, '']
            if self.select is not None:
                self.select['options'].append(self.option)
        elif tag == 'title':
            self.in_title = True
        elif tag == 'script':
            self.script = [attrs, '']

    def handle_endtag(self, tag):
        # Closes the innermost open element of that name (and what it left open).
        for i in range(len(self.open) - 1, -1, -1):
            if self.open[i]['tag'] == tag:
                del self.open[i:]
                break
        if tag == 'form':
            self.form = None
        elif tag == 'label':
            self.label_depth = max(0, self.label_depth - 1)
            if self.labels:
                self.labels.pop()
        elif tag == 'select':
            self.select = None
        elif tag == 'option':
            self.option = None
        elif tag == 'title':
            self.in_title = False
        elif tag == 'script' and self.script:
            if 'src' not in self.script[0]:
                self.raw_scripts.append(tuple(self.script))
            self.script = None

    def handle_pi(self, data):
        # The marks expand() puts around the text of a generating tag.
        match = re.fullmatch(r'tag (\S+)\?', data)
        if match:
            self.origin = match.group(1)
            self.generated.append((self.origin, self.getpos()[0] + self.line_offset,
                                   self.select is not None, self.label_depth > 0))
        elif data == '/tag?':
            self.origin = None

    def handle_data(self, data):
        for element in self.open:
            element['text'] += data
        if self.option is not None:
            self.option[1] += data
        if self.in_title:
            self.title += data
        if self.script is not None:
            self.script[1] += data

    def find(self, tag):
        return [e for e in self.elements if e['tag'] == tag]


def read(text, first_line=1):
    parser = Page(first_line)
    parser.feed(text)
    parser.close()
    return parser


def option_value(option):
    attrs, text = option
    return attrs['value'] if 'value' in attrs else text.strip()


def plain_file(name):
    return bool(re.fullmatch(r'[A-Za-z0-9_][A-Za-z0-9_.-]*', name)) and '..' not in name


# ---- The checks. ----

def check_header_block(page, text, faults):
    """An .asp page: header lines, an empty line, then the HTML."""
    head, sep, body = text.partition('\n\n')
    if not sep:
        faults.add(page, 'no header block (header lines, then an empty line, then the HTML)')
        return text
    names = {}
    for line in head.split('\n'):
        match = re.fullmatch(r'([A-Za-z0-9-]+): (\S.*)', line.rstrip('\r'))
        if not match:
            faults.add(page, 'the header block has a line that is no header: %r' % line[:60])
            return body
        names[match.group(1).lower()] = match.group(2)
    if names.get('content-type') != 'text/html; charset=utf-8':
        faults.add(page, 'the header block lacks "Content-Type: text/html; charset=utf-8"')
    if names.get('cache-control') != 'no-store':
        faults.add(page, 'the header block lacks "Cache-Control: no-store"')
    if not body.startswith('<!DOCTYPE html>'):
        faults.add(page, 'the HTML after the header block must begin with <!DOCTYPE html>')
    return body


def check_gateway_comments(page, body, faults):
    """<%GW_COMMENT_HEAD%> ... <%GW_COMMENT_END%>: in pairs, holding no comment of their own."""
    pattern = re.compile(r'<%GW_COMMENT_(HEAD|END)%>')
    open_at = None
    for match in pattern.finditer(body):
        if match.group(1) == 'HEAD':
            if open_at is not None:
                faults.add(page, 'GW_COMMENT_HEAD inside another GW_COMMENT_HEAD')
            open_at = match.end()
        else:
            if open_at is None:
                faults.add(page, 'GW_COMMENT_END without GW_COMMENT_HEAD')
                continue
            inner = body[open_at:match.start()]
            if '<!--' in inner or '-->' in inner:
                faults.add(page, 'a comment inside GW_COMMENT_HEAD ... GW_COMMENT_END would end '
                                 'the gateway comment early')
            open_at = None
    if open_at is not None:
        faults.add(page, 'GW_COMMENT_HEAD without GW_COMMENT_END')


def check_links(page, parsed, files, faults, logout, linked):
    """Everything a page links to or loads exists here, is ours, and is safe to GET."""
    refs = []
    for e in parsed.elements:
        attr = {'a': 'href', 'link': 'href', 'iframe': 'src', 'frame': 'src', 'script': 'src',
                'img': 'src', 'form': 'action'}.get(e['tag'])
        if attr and attr in e['attrs']:
            refs.append((e['tag'], e['attrs'][attr]))
        if e['tag'] in ('iframe', 'frame') and logout:
            faults.add(page, 'a logout page has a frame')
    for tag, ref in refs:
        if ref.startswith('#') or ref.startswith('data:'):
            continue
        if re.match(r'[a-z]+:|//', ref, re.I):
            faults.add(page, '%s refers to an outside resource %s' % (tag, ref))
            continue
        if not plain_file(ref):
            faults.add(page, '%s refers to %r, not a file name of this folder' % (tag, ref))
            continue
        linked.add(ref)
        if ref not in files and ref not in HANDLER_URLS:
            faults.add(page, '%s refers to %s, which does not exist' % (tag, ref))
        if tag != 'form' and ref in SIDE_EFFECT_URLS:
            faults.add(page, '%s leads to %s, which changes settings on a plain GET' % (tag, ref))
        if logout and tag != 'a' and not ref.lower().endswith(EXEMPT_ENDINGS):
            faults.add(page, 'a logout page loads %s, which needs a password' % ref)


def check_page_basics(page, parsed, faults):
    html_tags = parsed.find('html')
    if not html_tags or not html_tags[0]['attrs'].get('lang'):
        faults.add(page, '<html> without lang')
    if not parsed.title.strip():
        faults.add(page, 'no <title>')
    icons = [e for e in parsed.find('link')
             if e['attrs'].get('rel') == 'icon' and e['attrs'].get('href') == 'data:,']
    if not icons:
        faults.add(page, 'no favicon suppression (<link rel="icon" href="data:,">)')
    if not any(e['attrs'].get('rel') == 'stylesheet' and e['attrs'].get('href') == 'style.css'
               for e in parsed.find('link')):
        faults.add(page, 'does not load style.css')
    check_landmarks(page, parsed, faults)
    # The pages go out with a Content-Security-Policy without 'unsafe-inline'.
    for e in parsed.elements:
        for name in e['attrs']:
            if name.startswith('on'):
                faults.add(page, 'inline event handler %s= on <%s> (use site.js)' % (name, e['tag']))
            if name == 'style':
                faults.add(page, 'inline style= on <%s> (use style.css)' % e['tag'])
        if e['tag'] == 'style':
            faults.add(page, '<style> element (use style.css)')
        if e['tag'] == 'a' and e['attrs'].get('href', '').lower().startswith('javascript:'):
            faults.add(page, 'javascript: link')
    for attrs, _ in parsed.raw_scripts:
        if attrs.get('type', 'text/javascript') in ('', 'text/javascript', 'module',
                                                   'application/javascript'):
            faults.add(page, 'inline script (use site.js; data blocks take type="text/plain")')


def has_role(parsed, tag, role):
    return any(e['tag'] == tag or e['attrs'].get('role') == role for e in parsed.elements)


def check_landmarks(page, parsed, faults):
    """A <main> for what the page is about (the menu pages, shown in the shell's menu frame,
    are a <nav> instead) and one <h1> naming the page."""
    if page in MENUS:
        if not has_role(parsed, 'nav', 'navigation'):
            faults.add(page, 'a menu page without <nav> (or role="navigation")')
    elif not has_role(parsed, 'main', 'main'):
        faults.add(page, 'no <main> (or role="main") landmark')
    headings = parsed.find('h1')
    if len(headings) != 1:
        faults.add(page, '%d <h1> headings; a page has one, naming it%s' %
                   (len(headings), ''.join(' (line %d)' % h['line'] for h in headings)))
    elif not headings[0]['text'].strip():
        faults.add(page, 'line %d: an empty <h1>' % headings[0]['line'])


def describe(e):
    """A control as a fault line names it: its tag, type, name or id, and the tag that wrote
    it."""
    attrs = e['attrs']
    text = '<%s' % e['tag']
    for attr in ('type', 'name', 'id'):
        if attrs.get(attr):
            text += ' %s="%s"' % (attr, attrs[attr])
    text += '>'
    if e['origin']:
        text += ' written by <%%%s%%>' % e['origin']
    return text


def accessible_name(e, ids, label_text):
    """The name a browser gives the control from the page: aria-labelledby, aria-label, its
    <label for> or wrapping <label>, then title (a button also by its text)."""
    refs = e['attrs'].get('aria-labelledby', '').split()
    if refs:
        return ' '.join((ids[r]['attrs'].get('aria-label') or ids[r]['text']).strip()
                        for r in refs if r in ids).strip()
    name = e['attrs'].get('aria-label', '').strip()
    if name:
        return name
    if e['attrs'].get('id') in label_text:
        name = label_text[e['attrs']['id']].strip()
    if not name and e['label'] is not None:
        name = e['label']['text'].strip()
    if not name and e['tag'] == 'button':
        name = e['text'].strip()
    return name or e['attrs'].get('title', '').strip()


def check_ids_and_labels(page, parsed, faults):
    ids = {}
    for e in parsed.elements:
        ident = e['attrs'].get('id')
        if ident:
            if ident in ids:
                faults.add(page, 'line %d: id "%s" is used twice (first on line %d)' %
                           (e['line'], ident, ids[ident]['line']))
                continue
            ids[ident] = e
    label_text = {}
    for e in parsed.find('label'):
        target = e['attrs'].get('for')
        if target is None:
            continue
        if target not in ids:
            faults.add(page, 'line %d: <label for="%s"> names no element' % (e['line'], target))
        elif ids[target]['tag'] not in LABELABLE or \
                ids[target]['attrs'].get('type') == 'hidden':
            faults.add(page, 'line %d: <label for="%s"> names a <%s>, which takes no label'
                       % (e['line'], target, ids[target]['tag']))
        if not e['text'].strip():
            faults.add(page, 'line %d: <label for="%s"> has no text' % (e['line'], target))
        label_text[target] = label_text.get(target, '') + ' ' + e['text']
    for e in parsed.elements:
        for attr in ('aria-labelledby', 'aria-describedby'):
            for ref in e['attrs'].get(attr, '').split():
                if ref not in ids:
                    faults.add(page, 'line %d: %s="%s" names no element' % (e['line'], attr, ref))
        if e['tag'] not in ('input', 'select', 'textarea', 'button'):
            continue
        kind = e['attrs'].get('type', 'text').lower()
        if e['tag'] == 'input' and kind in ('hidden', 'submit', 'reset', 'button', 'image'):
            continue  # named by their value (image: by alt, which the browser also reads)
        if not accessible_name(e, ids, label_text):
            faults.add(page, 'line %d: %s has no label (a <label for> its id, a wrapping '
                             '<label>, aria-label or aria-labelledby, with text)' %
                       (e['line'], describe(e)))


def check_generated(page, parsed, faults):
    """Options a tag writes belong in a <select>; the controls a tag writes are checked like
    the page's own (check_ids_and_labels) and named with the tag."""
    for name, line, in_select, _ in parsed.generated:
        if GENERATING_TAGS.get(name) == 'options' and not in_select:
            faults.add(page, 'line %d: <%%%s%%> writes <option> elements outside a <select>'
                       % (line, name))


def check_forms(page, parsed, files, faults, answer_pages):
    for index, form in enumerate(parsed.forms):
        action = form.get('action', '')
        if form.get('method', 'get').lower() != 'post':
            faults.add(page, 'the form for %s must use method="post" (fields stay out of URLs)'
                       % (action or '(no action)'))
        if action not in HANDLER_FIELDS:
            faults.add(page, 'the form action %r is not a form URL' % action)
            continue
        fields = [e for e in parsed.elements if e['form'] == index and e['attrs'].get('name')
                  and e['tag'] in ('input', 'select', 'textarea', 'button')]
        if not fields:
            faults.add(page, 'the form for %s sends no field (an empty POST is refused)' % action)
        for e in fields:
            name = e['attrs']['name']
            if name not in HANDLER_FIELDS[action]:
                faults.add(page, 'field "%s": the handler of %s does not read it' % (name, action))
                continue
            kind = e['attrs'].get('type', 'text')
            values = []
            if e['tag'] == 'select':
                values = [option_value(o) for o in e['options']]
            elif e['tag'] == 'button' or kind in ('radio', 'checkbox', 'hidden', 'submit'):
                values = [e['attrs'].get('value', 'on')]
            if name == 'next_page':
                for value in values:
                    if not plain_file(value) or value not in files:
                        faults.add(page, 'next_page %r is not a page of this folder' % value)
                    else:
                        answer_pages.add(value)
            elif name in FIELD_VALUES:
                for value in values:
                    if value not in FIELD_VALUES[name]:
                        faults.add(page, 'field "%s": the handler does not understand the value '
                                         '%r' % (name, value))
        if action == 'ip.asp':
            dhcp = [e for e in fields if e['attrs']['name'] == 'DHCP']
            if any(e['attrs'].get('type') != 'radio' for e in dhcp) or \
                    {e['attrs'].get('value') for e in dhcp} != {'0', '1'}:
                faults.add(page, 'DHCP must be two radio buttons with the values 1 and 0')


# ---- The style sheet's focus ring. ----

# The controls that take focus; the fallback :focus rule must give each of them the ring.
FOCUSABLE = ('a', 'button', 'input', 'select')
# The backgrounds a focused control sits on (custom properties of :root).
FOCUS_BACKGROUNDS = ('--card', '--page')
CSS_RULE = re.compile(r'([^{}]*)\{([^{}]*)\}')


def css_rules(text):
    """(line, selectors, {property: value}) of each style rule, also those inside @media."""
    text = re.sub(r'/\*.*?\*/', lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text, flags=re.S)
    rules = []
    for match in CSS_RULE.finditer(text):
        head = match.group(1)
        # An "@media (...) {" before the selector belongs to the enclosing block.
        head = head[head.rfind('{') + 1:] if '{' in head else head
        selector_at = match.start(1) + len(match.group(1)) - len(head.lstrip())
        line = text.count('\n', 0, selector_at) + 1
        selectors = [part.strip() for part in re.sub(r'^@[^{]*', '', head).split(',')]
        declarations = {}
        for item in match.group(2).split(';'):
            prop, _, value = item.partition(':')
            if value.strip():
                declarations[prop.strip().lower()] = value.strip()
        rules.append((line, [s for s in selectors if s], declarations))
    return rules


def luminance(hex_colour):
    channels = [int(hex_colour[i:i + 2], 16) / 255 for i in (1, 3, 5)]
    channels = [c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
    return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2]


def contrast(a, b):
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def hex_colour(value, variables):
    """#rrggbb of a colour written as #rgb, #rrggbb or var(--name); None for anything else."""
    match = re.fullmatch(r'var\((--[\w-]+)\)', value.strip())
    if match:
        value = variables.get(match.group(1), '')
    value = value.strip().lower()
    if re.fullmatch(r'#[0-9a-f]{3}', value):
        return '#' + ''.join(c * 2 for c in value[1:])
    return value if re.fullmatch(r'#[0-9a-f]{6}', value) else None


def outline_of(declarations):
    """(visible, colour text) of a rule's outline declarations; None when it sets none."""
    if 'outline' not in declarations and 'outline-style' not in declarations:
        return None
    words = declarations.get('outline', '').split()
    style = declarations.get('outline-style') or next(
        (w for w in words if w in ('solid', 'dotted', 'dashed', 'double', 'auto', 'groove',
                                   'ridge', 'inset', 'outset', 'none')), '')
    width = declarations.get('outline-width') or next(
        (w for w in words if re.fullmatch(r'[\d.]+(px|em|rem)?|thin|medium|thick', w)), 'medium')
    colour = declarations.get('outline-color') or next(
        (w for w in words if w.startswith(('#', 'var('))), '')
    visible = style not in ('', 'none', 'hidden') and not re.fullmatch(r'0+(\.0*)?\D*', width)
    return visible, colour


def check_focus_style(name, text, faults):
    """The focus ring: a :focus-visible rule and a :focus fallback for every focusable kind of
    control, both with a visible outline of enough contrast, and no rule taking outlines away."""
    rules = css_rules(text)
    variables = {}
    for _, selectors, declarations in rules:
        if ':root' in selectors:
            variables.update({k: v for k, v in declarations.items() if k.startswith('--')})
    visible_rule = None
    fallback = set()
    for line, selectors, declarations in rules:
        outline = outline_of(declarations)
        removes = outline is not None and not outline[0]
        removes = removes or declarations.get('outline-color', '').lower() == 'transparent'
        if removes:
            faults.add(name, 'line %d: %s takes the focus outline away' %
                       (line, ', '.join(selectors)))
            continue
        if outline is None:
            continue
        if ':focus-visible' in selectors and visible_rule is None:
            visible_rule = (line, outline[1])
        for selector in selectors:
            for kind in FOCUSABLE:
                if selector == kind + ':focus':
                    fallback.add(kind)
    if visible_rule is None:
        faults.add(name, 'no ":focus-visible" rule with a visible outline')
    else:
        line, colour_text = visible_rule
        colour = hex_colour(colour_text, variables)
        if colour is None:
            faults.add(name, 'line %d: the :focus-visible outline colour %r is not a #rrggbb '
                             'colour or a variable holding one' % (line, colour_text))
        else:
            for background in FOCUS_BACKGROUNDS:
                behind = hex_colour(variables.get(background, ''), variables)
                if behind and contrast(colour, behind) < 3:
                    faults.add(name, 'line %d: the focus outline %s has a contrast of %.2f:1 '
                                     'against %s %s (at least 3:1)' %
                               (line, colour, contrast(colour, behind), background, behind))
    for kind in FOCUSABLE:
        if kind not in fallback:
            faults.add(name, 'no "%s:focus" rule with a visible outline (the ring of browsers '
                             'without :focus-visible)' % kind)


def check_static(name, text, faults):
    if re.match(r'[A-Za-z-]+: ', text):
        faults.add(name, 'a static file with a header block (only .asp pages have one)')
    if '<%' in text:
        faults.add(name, 'a static file with "<%" (the scanner would take it for a tag)')


def check_page(name, text, files, faults, answer_pages, linked):
    body = check_header_block(name, text, faults)
    # Fault lines count the page file's lines, header block included.
    first_line = text[:len(text) - len(body)].count('\n') + 1
    check_gateway_comments(name, body, faults)
    tags = TAG.findall(body)
    if 'PASSWORD' in tags:
        faults.add(name, 'the PASSWORD tag expands to nothing; do not use it')
    logout = name in LOGOUT_PAGES
    if logout:
        for tag in tags:
            if tag not in PUBLIC_TAGS:
                faults.add(name, 'a logout page uses the tag %s (it may show no setting)' % tag)
    count = body.count(FORM_MESSAGE)
    if count > 1:
        faults.add(name, '%s more than once' % FORM_MESSAGE)
    for gateway in (False, True):
        expanded = expand(name, body, gateway, faults)
        parsed = read(expanded, first_line)
        check_page_basics(name, parsed, faults)
        check_ids_and_labels(name, parsed, faults)
        check_generated(name, parsed, faults)
        check_links(name, parsed, files, faults, logout, linked)
        check_forms(name, parsed, files, faults, answer_pages)
        if logout and parsed.forms:
            faults.add(name, 'a logout page has a form')
        # The quote rule: the SSID shows as the network's name.
        for e in parsed.find('input'):
            if e['attrs'].get('name') == 'SSID' and e['attrs'].get('value') != SAMPLE_SSID:
                faults.add(name, 'the SSID field shows %r instead of the SSID' %
                           e['attrs'].get('value'))
    return count


def check(folder):
    faults = Faults()
    files = set(os.listdir(folder))
    for missing in sorted((REQUIRED_PAGES | {'style.css'}) - files):
        faults.add(missing, 'missing')
    answer_pages = set(ANSWER_PAGES)
    linked = set()
    messages = {}
    for name in sorted(files):
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            continue
        with open(path, encoding='utf-8') as f:
            text = f.read()
        if name.endswith('.asp'):
            messages[name] = check_page(name, text, files, faults, answer_pages, linked)
            if name in SHELLS:
                for needed in ('src="<%W_MENU_HTM%>"', 'href="<%GW_AP_LOGOUT%>"',
                               '<%APPLICATION_VERSION%>'):
                    if needed not in text:
                        faults.add(name, 'the shell lacks %s' % needed)
            if name in MENUS and 'target="content"' not in text:
                faults.add(name, 'the menu opens no page in the content frame')
        elif name.endswith(('.css', '.js')):
            check_static(name, text, faults)
            if name == 'style.css':
                check_focus_style(name, text, faults)
    for name in sorted(answer_pages & set(messages)):
        if messages[name] != 1:
            faults.add(name, 'an answer page needs one %s for the handler\'s message'
                       % FORM_MESSAGE)
    # A page, style sheet or script that nothing names is dead weight that drifts from the rest.
    for name in sorted(files - linked - answer_pages - REQUIRED_PAGES):
        if name.endswith(('.asp', '.css', '.js')):
            faults.add(name, 'no page links to it or loads it, and no handler answers with it')
    return faults.lines


# ---- Self-test: each broken copy must be caught. ----

BREAKAGES = [
    # (file, text, replacement, part of the expected fault)
    ('w_ss.asp', 'action="w_ss.asp"', 'action="w_ss.htm"', 'not a form URL'),
    ('w_e.asp', 'name="wl_key4"', 'name="wl_key5"', 'does not read it'),
    ('w_rsb.asp', 'name="wl_rateset"', 'name="wl_gmode"', 'does not read it'),
    ('l_ips.asp', 'type="radio" id="dhcp-on"', 'type="checkbox" id="dhcp-on"', 'two radio'),
    ('status.asp', '"<%SSID%>', '<%SSID%>', 'directly after ">"'),
    ('w_ss.asp', 'value="<%SSID%>', 'value=<%SSID%>', 'must follow a double quote'),
    ('w_rs.asp', '<link rel="icon" href="data:,">', '', 'favicon'),
    ('w_menu.asp', 'href="reset.asp"', 'href="resetdefault.asp"', 'plain GET'),
    ('w_menu.asp', 'href="w_sta.asp"', 'href="w_stations.asp"', 'does not exist'),
    ('logout.asp', '<h1>', '<h1><%CHANNEL%>', 'may show no setting'),
    ('logout.asp', 'href="style.css"', 'href="status.asp"', 'needs a password'),
    ('s_p.asp', 'method="post" action="password.asp"', 'method="get" action="password.asp"',
     'method="post"'),
    ('w_a.asp', 'for="mac-entry"', 'for="mac-entry2"', 'names no element'),
    ('w_a.asp', 'for="mac-entry"', 'id="mac-label"', 'has no label'),
    ('w_ss.asp', "'self'\n\n<!DOCTYPE", "'self'\n<!DOCTYPE", 'header block'),
    ('w_sta.asp', '<%ASSC_DETAILS%>', '<%ASSC_DETAIL%>', 'unknown tag'),
    ('w_sta.asp', '<%ASSC_DETAILS%>', '<%assc_details%>', 'write the tag'),
    ('w_sta.asp', '<!--form-message-->', '', 'handler\'s message'),
    ('status.asp', 'src="qr.png"', 'src="qr.gif"', 'does not exist'),
    ('w_e.asp', '<%WL_KEY_VALUE4%>', '<%WL_KEY_VALUE5%>', 'unknown tag'),
    ('w_menu.asp', '<%GW_COMMENT_END%>', '', 'without GW_COMMENT_END'),
    ('w_menu.asp', '<%GW_COMMENT_END%>', '<!-- IP -->\n<%GW_COMMENT_END%>', 'end the gateway'),
    ('w_e.asp', '<!--form-message-->', '', 'handler\'s message'),
    ('w_e.asp', '<option value="1" <%WEP_ENABLE_SELECT%>>', '<option value="on" '
                '<%WEP_ENABLE_SELECT%>>', 'does not understand the value'),
    ('w_ss.asp', '<button type="submit">Save</button>',
     '<button type="submit" onclick="go()">Save</button>', 'inline event handler'),
    ('w_ss.asp', '</main>', '<script>go()</script>\n</main>', 'inline script'),
    ('style.css', ':root {', '/* <%SSID%> */\n:root {', 'static file'),
    ('wizard.asp', 'value="w_done.asp"', 'value="../w_done.asp"', 'next_page'),
    ('w_e.asp', 'aria-describedby="auth-hint"', 'aria-describedby="auth-hnt"', 'names no element'),
    ('index.asp', 'href="style.css"', 'href="https://cdn.example/style.css"', 'outside resource'),
    ('reset.asp', ' name="confirm" value="1"', '', 'sends no field'),
    ('index.asp', 'src="<%W_MENU_HTM%>"', 'src="w_menu.asp"', 'shell lacks'),
    # Labels, landmarks and the focus ring.
    ('w_ss.asp', '<main>', '<div>', 'no <main>'),
    ('w_ss.asp', '<title>Network name and channel</title>', '', 'no <title>'),
    ('w_menu.asp', '<h1 class="visually-hidden">Menu</h1>', '', '0 <h1>'),
    ('w_menu.asp', '<nav aria-label="Settings">', '<div>', 'without <nav>'),
    ('w_e.asp', '<label for="key1-len" class="visually-hidden">Key 1 length</label>', '',
     'line 52: <select id="key1-len"> has no label'),
    ('wizard.asp', '<label class="choice"><input type="checkbox" id="wz-show-key" '
     'data-show-keys> Show key</label>', '<input type="checkbox" id="wz-show-key" '
     'data-show-keys> Show key', '<input type="checkbox" id="wz-show-key"> has no label'),
    ('l_ips.asp', ' aria-label="IP address, part 1"', '', 'name="IPAddr1"> has no label'),
    ('s_p.asp', 'id="new-password"', 'id="old-password"', 'used twice'),
    ('w_rs.asp', '<select id="preamble" name="Preamble" aria-describedby="preamble-hint">'
     '<%PREAMBLE_TYPE%></select>', '<%PREAMBLE_TYPE%>', 'outside a <select>'),
    ('style.css', 'a:focus, button:focus,', 'a:focus,', '"button:focus" rule'),
    ('style.css', '  --focus: #b45309;', '  --focus: #f59e0b;', 'contrast of 2.15:1'),
    ('style.css', '.skip:focus { top: 0.5rem; }', '.skip:focus { top: 0.5rem; outline: 0; }',
     'takes the focus outline away'),
]


# A page with one accessibility fault on each marked line, beside controls that are labelled in
# each of the ways a browser accepts (none of those may be reported).
FIXTURE_PAGE = '''Content-Type: text/html; charset=utf-8
Cache-Control: no-store

<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<link rel="icon" href="data:,">
<link rel="stylesheet" href="style.css">
</head>
<body class="page">
<div>
<form method="post" action="w_e.asp">
<input type="text" name="wl_key1">
<label for="key-2">Key 2</label>
<input type="text" id="key2" name="wl_key2">
<label for="key3"></label><input type="text" id="key3" name="wl_key3">
<select id="key2" name="wl_key"></select>
<%WEP_STATUS_RADIO%>
<button type="submit" class="small"></button>
<select name="wl_auth"><option value="0">Open</option></select>
</form>
<p><%AUTHENTICATION_SELECT%></p>
<div id="described"></div>
<form method="post" action="w_e.asp">
<label>WEP <%WEP_STATUS_RADIO%></label>
<label for="ok-key">Key 4</label> <input type="text" id="ok-key" name="wl_key4">
<span id="auth-name">Authentication</span>
<select aria-labelledby="auth-name" name="wl_auth"><option value="1">Shared</option></select>
<input type="password" aria-label="Key 1" name="wl_key1">
<input type="hidden" name="wl_key" value="1"><button type="submit">Save</button>
</form>
</div>
</body>
</html>
'''

# (part of the fault line, which must also name the fixture and a line of it)
FIXTURE_FAULTS = [
    ('no <main>', None),
    ('no <title>', None),
    ('0 <h1> headings', None),
    ('<input type="text" name="wl_key1"> has no label', 14),
    ('<label for="key-2"> names no element', 15),
    ('<input type="text" name="wl_key2" id="key2"> has no label', 16),
    ('<label for="key3"> has no text', 17),
    ('<input type="text" name="wl_key3" id="key3"> has no label', 17),
    ('id "key2" is used twice (first on line 16)', 18),
    ('<select name="wl_key" id="key2"> has no label', 18),
    ('<input type="radio" name="wl_wep"> written by <%WEP_STATUS_RADIO%> has no label', 19),
    ('<button type="submit"> has no label', 20),
    ('<select name="wl_auth"> has no label', 21),
    ('<%AUTHENTICATION_SELECT%> writes <option> elements outside a <select>', 23),
]
# Lines whose controls are labelled: no fault may name them.
FIXTURE_LABELLED_LINES = range(24, 32)

FIXTURE_STYLE = ''':root { --card: #ffffff; --page: #f3f5f7; --focus: #f59e0b; }
a:focus, input:focus { outline: 2px solid var(--focus); }
button:focus { outline: none; }
:focus-visible { outline: 3px solid var(--focus); }
'''
FIXTURE_STYLE_FAULTS = [
    'line 3: button:focus takes the focus outline away',
    'line 4: the focus outline #f59e0b has a contrast of 2.15:1 against --card',
    'no "select:focus" rule',
    'no "button:focus" rule',
]
FIXTURE_STYLE_WITHOUT_VISIBLE = 'a:focus { outline: 2px solid #000; }\n'


def fixture_test(folder, scratch):
    """The fixture page and style sheets in a copy of the pages: each fault is found, on its
    line, and the labelled controls pass."""
    failures = []
    copy = os.path.join(scratch, 'fixture')
    shutil.copytree(folder, copy)
    with open(os.path.join(copy, 'a11y_fixture.asp'), 'w', encoding='utf-8') as f:
        f.write(FIXTURE_PAGE)
    with open(os.path.join(copy, 'style.css'), 'w', encoding='utf-8') as f:
        f.write(FIXTURE_STYLE)
    found = check(copy)
    page_lines = [line for line in found if line.startswith('a11y_fixture.asp: ')]
    for expected, line in FIXTURE_FAULTS:
        prefix = 'a11y_fixture.asp: ' + ('line %d: ' % line if line else '')
        if not any(f.startswith(prefix) and expected in f for f in page_lines):
            failures.append('fixture: expected %r%s, got:\n  %s' %
                            (expected, ' on line %d' % line if line else '',
                             '\n  '.join(page_lines) or '(nothing)'))
    for f in page_lines:
        match = re.match(r'a11y_fixture\.asp: line (\d+): ', f)
        if match and int(match.group(1)) in FIXTURE_LABELLED_LINES:
            failures.append('fixture: a labelled control reported: %s' % f)
    style_lines = [line for line in found if line.startswith('style.css: ')]
    for expected in FIXTURE_STYLE_FAULTS:
        if not any(expected in f for f in style_lines):
            failures.append('fixture style sheet: expected %r, got:\n  %s' %
                            (expected, '\n  '.join(style_lines) or '(nothing)'))
    with open(os.path.join(copy, 'style.css'), 'w', encoding='utf-8') as f:
        f.write(FIXTURE_STYLE_WITHOUT_VISIBLE)
    if not any('no ":focus-visible" rule' in f for f in check(copy)):
        failures.append('fixture style sheet without :focus-visible: not reported')
    return failures


def self_test(folder):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, 'html')
        shutil.copytree(folder, copy)
        clean = check(copy)
        if clean:
            failures.append('the pages as they are do not pass:\n  ' + '\n  '.join(clean))
        for name, text, replacement, expected in BREAKAGES:
            path = os.path.join(copy, name)
            with open(path, encoding='utf-8') as f:
                original = f.read()
            if text not in original:
                failures.append('%s no longer holds %r; update the breakage' % (name, text))
                continue
            with open(path, 'w', encoding='utf-8') as f:
                f.write(original.replace(text, replacement, 1))
            found = check(copy)
            if not any(line.startswith(name + ': ') and expected in line for line in found):
                failures.append('%s with %r -> %r: expected a fault with %r, got:\n  %s' %
                                (name, text, replacement, expected,
                                 '\n  '.join(found) or '(nothing)'))
            with open(path, 'w', encoding='utf-8') as f:
                f.write(original)
        failures += fixture_test(folder, scratch)
        # Every tag whose sample text writes controls or options is in the table of generating
        # tags (and nothing else is), so their controls are named with the tag.
        for gateway in (False, True):
            for name, value in exact_tags(gateway).items():
                # (An empty sample, such as 54G_MODE_SELECT's, shows nothing either way.)
                if value and bool(CONTROL_MARKUP.search(value)) != (name in GENERATING_TAGS):
                    failures.append('the tag %s %s controls but is %sin GENERATING_TAGS' %
                                    (name, 'writes' if name not in GENERATING_TAGS else
                                     'writes no', '' if name in GENERATING_TAGS else 'not '))
        # A page left behind: a well-formed copy that nothing links to and no handler answers.
        shutil.copy(os.path.join(copy, 's_p_wrong.asp'), os.path.join(copy, 's_p_old.asp'))
        found = check(copy)
        if not any(line.startswith('s_p_old.asp: ') and 'no page links to it' in line
                   for line in found):
            failures.append('an unused page s_p_old.asp: expected a fault, got:\n  %s' %
                            ('\n  '.join(found) or '(nothing)'))
    return failures


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.normpath(os.path.join(here, '..', '..', 'res', 'html'))
    if len(argv) > 1 and argv[1] == '--self-test':
        folder = argv[2] if len(argv) > 2 else default
        failures = self_test(folder)
        for line in failures:
            print(line)
        print('self-test: %d breakages, %s' % (len(BREAKAGES),
                                                'all caught' if not failures else 'FAILED'))
        return 1 if failures else 0
    folder = argv[1] if len(argv) > 1 else default
    faults = check(folder)
    for line in faults:
        print(line)
    print('%s: %d files checked, %d faults' % (folder, len(os.listdir(folder)), len(faults)))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
