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
<title>Status</title>
</head>
<body class="page" data-menu="status.asp">
<main>
<h1 tabindex="-1">Status</h1>
<p class="lead">The wireless network as it runs now. <a href="status.asp">Refresh</a></p>
<section class="card" aria-labelledby="status-wireless">
<h2 id="status-wireless">Wireless network</h2>
<dl class="facts">
  <dt>Network name (SSID)</dt>
  <dd class="ssid" data-quoted>"<%SSID%></dd>
  <dt>Channel</dt>
  <dd><%CHANNEL%></dd>
  <dt>WEP encryption</dt>
  <dd><span class="badge" data-onoff><%WEP_STATUS%></span></dd>
  <dt>Authentication</dt>
  <dd><%AUTHENTICATION_TYPE%></dd>
  <dt>Transmit rate</dt>
  <dd><%LINK_SPEED%></dd>
  <dt>RTS threshold</dt>
  <dd><%RTS_THRESHOLD%> bytes</dd>
  <dt>Fragmentation threshold</dt>
  <dd><%FRAG_THRESHOLD%> bytes</dd>
  <dt>Associated stations</dt>
  <dd><a href="w_sta.asp"><%ASSC_CLIENT_COUNT%></a></dd>
</dl>
</section>
<section class="card" aria-labelledby="status-join">
<h2 id="status-join">Join with a phone</h2>
<figure class="qr">
  <img src="qr.png" alt="QR code to join <%SSID_TEXT%>" data-missing-note="qr-missing">
  <figcaption>Scan this code with a phone's camera to join <strong><%SSID_TEXT%></strong> without typing its name or key.</figcaption>
</figure>
<p id="qr-missing" class="note" hidden>No QR code now: the access point is not running, or WEP is on without a key in use.</p>
</section>
<section class="card" aria-labelledby="status-adapter">
<h2 id="status-adapter">Adapter</h2>
<dl class="facts">
  <dt>MAC address</dt>
  <dd class="mono"><%MAC_ADDRESS%></dd>
  <dt>IP address</dt>
  <dd class="mono"><%IP_ADDRESS%></dd>
  <dt>Subnet mask</dt>
  <dd class="mono"><%NET_MASK%></dd>
  <dt>Default gateway</dt>
  <dd class="mono" data-address><%Gateway1%>.<%Gateway2%>.<%Gateway3%>.<%Gateway4%></dd>
  <dt>Address from DHCP</dt>
  <dd><span class="badge" data-onoff><%DHCP_STATUS%></span></dd>
</dl>
</section>
<section class="card" aria-labelledby="status-software">
<h2 id="status-software">Software</h2>
<dl class="facts">
  <dt>Driver version</dt>
  <dd><%DRIVER_VERSION%></dd>
  <dt>Program version</dt>
  <dd><%APPLICATION_VERSION%></dd>
</dl>
</section>
</main>
</body>
</html>
