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
<title>Administrator password</title>
</head>
<body class="page" data-menu="s_p.asp">
<main>
<h1 tabindex="-1">Administrator password</h1>
<p class="lead">This address receives the password form. <a href="s_p.asp">Change the password</a></p>
</main>
</body>
</html>
