Content-Type: text/html; charset=utf-8
Cache-Control: no-store
X-Content-Type-Options: nosniff
Referrer-Policy: same-origin
Content-Security-Policy: default-src 'self'; img-src 'self' data:; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'self'

<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="icon" href="data:,">
<link rel="stylesheet" href="style.css">
<script src="site.js" defer></script>
<title>Access control</title>
</head>
<body class="page" data-menu="w_a.asp">
<main>
<h1 tabindex="-1">Access control</h1>
<p class="lead">Admit or refuse stations by their MAC address.</p>
<!--form-message-->
<script type="text/plain" id="wl-maclist"><%wl_maclist%></script>
<form class="card" method="post" action="w_a.asp" novalidate>
<h2>Mode</h2>
<div class="field">
  <label for="macmode">Access mode</label>
  <select id="macmode" name="wl_macmode" data-value="<%MAC_MODE%>" aria-describedby="macmode-hint">
    <option value="disabled">Off: every station may join</option>
    <option value="deny">Refuse the listed stations</option>
    <option value="allow">Admit only the listed stations</option>
  </select>
  <p class="hint" id="macmode-hint">With "Admit only", a station missing from the list cannot join.</p>
</div>
<div class="actions"><button type="submit">Save mode</button></div>
</form>
<section class="card" aria-labelledby="mac-list-title">
<h2 id="mac-list-title">Listed stations <span class="note" id="mac-count"></span></h2>
<form method="post" action="w_a.asp" novalidate>
  <input type="hidden" name="tab_op" value="1">
  <div class="field">
    <label for="mac-entry">MAC address to add</label>
    <input type="text" id="mac-entry" name="tab_entry" maxlength="17" autocomplete="off" spellcheck="false" placeholder="00:1A:2B:3C:4D:5E" aria-describedby="mac-entry-hint mac-entry-msg" data-check="mac">
    <p class="hint" id="mac-entry-hint">Six pairs of hexadecimal digits; up to 32 addresses.</p>
    <p class="field-msg" id="mac-entry-msg" aria-live="polite"></p>
  </div>
  <div class="actions"><button type="submit">Add</button></div>
</form>
<table id="mac-table">
  <thead>
    <tr><th scope="col">No.</th><th scope="col">MAC address</th><th scope="col"><span class="visually-hidden">Remove</span></th></tr>
  </thead>
  <tbody id="mac-rows"></tbody>
</table>
<p id="mac-empty" class="note" hidden>The list is empty.</p>
<template id="mac-row">
  <tr>
    <td class="num"></td>
    <td class="mono mac"></td>
    <td>
      <form method="post" action="w_a.asp">
        <input type="hidden" name="tab_op" value="0">
        <input type="hidden" name="tab_entry" value="">
        <button type="submit" class="small secondary">Remove</button>
      </form>
    </td>
  </tr>
</template>
</section>
</main>
</body>
</html>
