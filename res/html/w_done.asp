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
<title>Setup wizard</title>
</head>
<body class="page" data-menu="wizard.asp">
<main>
<h1 tabindex="-1">Setup wizard</h1>
<!--form-message-->
<section class="card" aria-labelledby="done-title">
<h2 id="done-title">The wireless network now</h2>
<dl class="facts">
  <dt>Network name (SSID)</dt>
  <dd class="ssid" data-quoted>"<%SSID%></dd>
  <dt>Channel</dt>
  <dd><%CHANNEL%></dd>
  <dt>WEP encryption</dt>
  <dd><span class="badge" data-onoff><%WEP_STATUS%></span></dd>
  <dt>Authentication</dt>
  <dd><%AUTHENTICATION_TYPE%></dd>
</dl>
<p>Stations join with this name and, when WEP is on, with key 1.</p>
<div class="actions">
  <a class="button" href="status.asp">Status</a>
  <a class="button secondary" href="wizard.asp">Run the wizard again</a>
</div>
</section>
</main>
</body>
</html>
