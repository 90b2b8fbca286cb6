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
<title>Restore defaults</title>
</head>
<body class="page" data-menu="reset.asp">
<main>
<h1 tabindex="-1">Restore defaults</h1>
<p class="lead">Puts the settings of the access point back as they were when it was installed.</p>
<section class="card" aria-labelledby="reset-what">
<h2 id="reset-what">What changes</h2>
<ul>
  <li>Network name, channel, radio and rate settings: back to their defaults</li>
  <li>WEP: off, with the keys erased</li>
  <li>Access control: off, with the list emptied</li>
  <li>Administrator password: back to <strong>ruvok</strong></li>
</ul>
<p class="warning">Stations connected now lose the connection. The IP address settings stay as they are.</p>
<form method="post" action="resetdefault.asp">
  <div class="actions">
    <button type="submit" class="danger" name="confirm" value="1">Restore defaults</button>
    <a class="button secondary" href="status.asp">Cancel</a>
  </div>
</form>
</section>
</main>
</body>
</html>
