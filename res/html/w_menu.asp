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
<title>Menu</title>
</head>
<body class="menu">
<nav aria-label="Settings">
  <h1 class="visually-hidden">Menu</h1>
  <h2>Overview</h2>
  <ul>
    <li><a href="status.asp" target="content">Status</a></li>
    <li><a href="wizard.asp" target="content">Setup wizard</a></li>
  </ul>
  <h2>Wireless</h2>
  <ul>
    <li><a href="w_ss.asp" target="content">Name and channel</a></li>
    <li><a href="w_rs.asp" target="content">Radio and rates</a></li>
    <li><a href="w_e.asp" target="content">Security (WEP)</a></li>
    <li><a href="w_a.asp" target="content">Access control</a></li>
    <li><a href="w_sta.asp" target="content">Stations</a></li>
  </ul>
<%GW_COMMENT_HEAD%>
  <h2>Network</h2>
  <ul>
    <li><a href="l_ips.asp" target="content">IP address</a></li>
  </ul>
<%GW_COMMENT_END%>
  <h2>Administration</h2>
  <ul>
    <li><a href="s_p.asp" target="content">Password</a></li>
    <li><a href="reset.asp" target="content">Restore defaults</a></li>
  </ul>
</nav>
</body>
</html>
