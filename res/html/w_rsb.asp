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
<title>Radio and rates</title>
</head>
<body class="page" data-menu="w_rs.asp">
<main>
<h1 tabindex="-1">Radio and rates</h1>
<p class="lead">How the radio sends. The defaults suit most networks.</p>
<!--form-message-->
<form class="card" method="post" action="w_rs.asp" novalidate>
<div class="field">
  <label for="preamble">Preamble</label>
  <select id="preamble" name="Preamble" aria-describedby="preamble-hint"><%PREAMBLE_TYPE%></select>
  <p class="hint" id="preamble-hint">Auto lets stations use the short preamble; Long suits only old stations.</p>
</div>
<div class="field">
  <label for="rate">Transmit rate</label>
  <select id="rate" name="wl_rate" aria-describedby="rate-hint"><%LINK_SPEED_SELECT%></select>
  <p class="hint" id="rate-hint">Auto picks the best rate for each station.</p>
</div>
<div class="field">
  <label for="rateset">Basic rate set</label>
  <select id="rateset" name="wl_rateset" aria-describedby="rateset-hint">
    <option value="1" <%RATE_SET_SELECT_1%>>1 and 2 Mbps</option>
    <option value="2" <%RATE_SET_SELECT_2%>>1 to 11 Mbps (802.11b)</option>
    <option value="3" <%RATE_SET_SELECT_3%>>1 to 54 Mbps (802.11g)</option>
  </select>
  <p class="hint" id="rateset-hint">The rates every station must support to join.</p>
</div>
<div class="field">
  <label for="rts">RTS threshold</label>
  <input type="number" id="rts" name="RTSThreshold" min="0" max="2347" required aria-describedby="rts-hint rts-msg" value="<%RTS_THRESHOLD%>" data-check="range">
  <p class="hint" id="rts-hint">0 to 2347 bytes; 2347 turns RTS/CTS off.</p>
  <p class="field-msg" id="rts-msg" aria-live="polite"></p>
</div>
<div class="field">
  <label for="frag">Fragmentation threshold</label>
  <input type="number" id="frag" name="FRAGThreshold" min="256" max="2346" required aria-describedby="frag-hint frag-msg" value="<%FRAG_THRESHOLD%>" data-check="range">
  <p class="hint" id="frag-hint">256 to 2346 bytes; 2346 sends every frame whole.</p>
  <p class="field-msg" id="frag-msg" aria-live="polite"></p>
</div>
<div class="actions"><button type="submit">Save</button></div>
</form>
</main>
</body>
</html>
