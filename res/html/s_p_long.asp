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
<title>Password not changed</title>
</head>
<body class="page" data-menu="s_p.asp">
<main>
<h1 tabindex="-1">Password not changed</h1>
<!--form-message-->
<p class="lead">The new password is longer than 259 characters, so the password stays as it was. Try again:</p>
<form class="card" method="post" action="password.asp" novalidate>
<input type="text" id="user-name" autocomplete="username" value="ruvok" readonly hidden aria-label="User name">
<div class="field">
  <label for="old-password">Current password</label>
  <input type="password" id="old-password" name="oPwd" maxlength="259" autocomplete="current-password">
</div>
<div class="field">
  <label for="new-password">New password</label>
  <input type="password" id="new-password" name="nPwd" maxlength="259" required autocomplete="new-password" aria-describedby="new-password-hint new-password-msg" data-check="password">
  <p class="hint" id="new-password-hint">At most 259 characters. The user name stays ruvok.</p>
  <p class="field-msg" id="new-password-msg" aria-live="polite"></p>
</div>
<div class="field">
  <label for="confirm-password">New password again</label>
  <input type="password" id="confirm-password" maxlength="259" required autocomplete="new-password" aria-describedby="confirm-password-msg" data-check="confirm" data-confirm="new-password">
  <p class="field-msg" id="confirm-password-msg" aria-live="polite"></p>
</div>
<p class="note">After the change your browser asks for the new password.</p>
<div class="actions"><button type="submit">Change password</button></div>
</form>
</main>
</body>
</html>
