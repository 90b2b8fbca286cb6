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
<title>Logged out</title>
</head>
<body class="standalone">
<main>
<div class="card">
  <span class="brand-mark" aria-hidden="true"></span>
  <h1>You are logged out</h1>
  <p>The administration site of the Software Gateway Controller is closed in this browser. Close the window, or log in again.</p>
  <p><a class="button" href="<%GW_AP_HOME%>">Log in again</a></p>
</div>
</main>
</body>
</html>
