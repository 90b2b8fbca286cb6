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
<title>Defaults restored</title>
</head>
<body class="page" data-menu="reset.asp">
<main>
<h1 tabindex="-1">Defaults restored</h1>
<!--form-message-->
<section class="card">
<p>The access point runs with its default settings: network name <span class="ssid" data-quoted>"<%SSID%></span> on channel <%CHANNEL%>, without WEP and without access control.</p>
<p>The administrator password is <strong>ruvok</strong> again; your browser asks for it at the next page.</p>
<div class="actions"><a class="button" href="<%GW_AP_HOME%>" target="_top">Log in again</a></div>
</section>
</main>
</body>
</html>
