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
<title>IP address</title>
</head>
<body class="page" data-menu="l_ips.asp">
<main>
<h1 tabindex="-1">IP address</h1>
<p class="lead">This address receives the IP address form. <a href="l_ips.asp">IP address settings</a></p>
</main>
</body>
</html>
