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
<section class="card">
<table id="stations" data-empty-note="no-stations">
  <caption>Associated stations</caption>
  <thead>
    <tr><th scope="col">No.</th><th scope="col">MAC address</th><th scope="col">State</th></tr>
  </thead>
  <tbody><%ASSC_LIST%></tbody>
</table>
<p id="no-stations" class="note" hidden>No station is associated now.</p>
</section>
</main>
</body>
</html>
