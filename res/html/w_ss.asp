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
<title>Network name and channel</title>
</head>
<body class="page" data-menu="w_ss.asp">
<main>
<h1 tabindex="-1">Network name and channel</h1>
<p class="lead">The name stations look for and the radio channel the access point sends on.</p>
<!--form-message-->
<form class="card" method="post" action="w_ss.asp" novalidate>
<div class="field">
  <label for="ssid">Network name (SSID)</label>
  <input type="text" id="ssid" name="SSID" maxlength="32" required autocomplete="off" spellcheck="false" aria-describedby="ssid-hint ssid-msg" value="<%SSID%> data-check="ssid">
  <p class="hint" id="ssid-hint">1 to 32 characters; stations look for this name.</p>
  <p class="field-msg" id="ssid-msg" aria-live="polite"></p>
</div>
<div class="field">
  <label for="channel">Channel</label>
  <select id="channel" name="Channel" aria-describedby="channel-hint"><%CHANNEL_SELECT%></select>
  <p class="hint" id="channel-hint">Channels 1, 6 and 11 do not overlap; pick the one nearby networks use least.</p>
</div>
<p class="note">Stations connected now drop and join again under the new name or channel.</p>
<div class="actions"><button type="submit">Save</button></div>
</form>
</main>
</body>
</html>
