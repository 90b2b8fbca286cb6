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
<title>Password changed</title>
</head>
<body class="page" data-menu="s_p.asp">
<main>
<h1 tabindex="-1">Password changed</h1>
<!--form-message-->
<section class="card">
<p>The site now asks for the new password. Your browser asks for it at the next page; log in with the user name ruvok and the new password.</p>
<div class="actions"><a class="button" href="<%GW_AP_HOME%>" target="_top">Log in again</a></div>
</section>
</main>
</body>
</html>
