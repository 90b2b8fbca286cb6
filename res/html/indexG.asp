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
<title>Software Gateway Controller</title>
</head>
<body class="shell">
<a class="skip" id="skip-link" href="#content-frame">Skip to the page content</a>
<header class="topbar">
  <div class="brand">
    <span class="brand-mark" aria-hidden="true"></span>
    <div>
      <h1>Software Gateway Controller</h1>
      <p class="version">Version <%APPLICATION_VERSION%></p>
    </div>
  </div>
  <a class="logout" href="<%GW_AP_LOGOUT%>" target="_top">Log out</a>
</header>
<div class="frames">
  <nav aria-label="Main menu">
    <iframe id="menu-frame" name="menu" title="Main menu" src="<%W_MENU_HTM%>"></iframe>
  </nav>
  <main>
    <iframe id="content-frame" name="content" title="Page content" src="status.asp"></iframe>
  </main>
</div>
</body>
</html>
