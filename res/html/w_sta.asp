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
<title>Stations</title>
</head>
<body class="page" data-menu="w_sta.asp">
<main>
<h1 tabindex="-1">Stations</h1>
<p class="lead">Associated stations: <strong><%ASSC_CLIENT_COUNT%></strong>. <a href="w_sta.asp">Refresh</a></p>
<!--form-message-->
<section class="card">
<table id="stations" class="stations" data-empty-note="no-stations">
  <caption>Associated stations</caption>
  <thead>
    <tr><th scope="col">MAC address</th><th scope="col">IP address</th><th scope="col">Signal</th><th scope="col">Connected for</th><th scope="col"><span class="visually-hidden">Actions</span></th></tr>
  </thead>
  <tbody><%ASSC_DETAILS%></tbody>
</table>
<p id="no-stations" class="note" hidden>No station is associated now.</p>
<p class="hint">Disconnect drops a station at once; it may join again a few seconds later. Block also keeps it out through the access-control list until you admit it again on the <a href="w_a.asp">Access control</a> page.</p>
</section>
</main>
</body>
</html>
