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
<title>Security (WEP)</title>
</head>
<body class="page" data-menu="w_e.asp">
<main>
<h1 tabindex="-1">Security (WEP)</h1>
<p class="lead">WEP encrypts the wireless traffic with a shared key; stations need the key in use to join.</p>
<!--form-message-->
<form class="card" method="post" action="w_e.asp" novalidate>
<div class="field">
  <label for="wep">WEP encryption</label>
  <select id="wep" name="wl_wep">
    <option value="0" <%WEP_DISABLE_SELECT%>>Off (open network)</option>
    <option value="1" <%WEP_ENABLE_SELECT%>>On</option>
  </select>
</div>
<div class="field">
  <label for="auth">Authentication</label>
  <select id="auth" name="wl_auth" aria-describedby="auth-hint">
    <option value="0" <%OPEN_SYSTEM_SELECT%>>Open system</option>
    <option value="1" <%SHARED_SYSTEM_SELECT%>>Shared key</option>
  </select>
  <p class="hint" id="auth-hint">Open system suits most stations; shared key works only with WEP on.</p>
</div>
<table class="keys">
  <caption>Keys</caption>
  <thead>
    <tr><th scope="col">Key</th><th scope="col">Value</th><th scope="col">Length</th><th scope="col">In use</th></tr>
  </thead>
  <tbody>
    <tr>
      <th scope="row"><label for="key1">Key 1</label></th>
      <td>
        <input type="password" id="key1" name="wl_key1" maxlength="26" autocomplete="off" spellcheck="false" aria-describedby="keys-hint key1-msg" value="<%WL_KEY_VALUE1%>" data-check="wep-key">
        <span class="field-msg" id="key1-msg" aria-live="polite"></span>
      </td>
      <td>
        <label for="key1-len" class="visually-hidden">Key 1 length</label>
        <select id="key1-len">
          <option value="64" <%WL_KEY_LENTH_SELECT_64BIT_1%>>64-bit</option>
          <option value="128" <%WL_KEY_LENTH_SELECT_128BIT_1%>>128-bit</option>
        </select>
      </td>
      <td>
        <input type="radio" id="use1" name="wl_key" value="1" <%WL_KEY_SELECT_1%>>
        <label for="use1" class="visually-hidden">Use key 1</label>
      </td>
    </tr>
    <tr>
      <th scope="row"><label for="key2">Key 2</label></th>
      <td>
        <input type="password" id="key2" name="wl_key2" maxlength="26" autocomplete="off" spellcheck="false" aria-describedby="keys-hint key2-msg" value="<%WL_KEY_VALUE2%>" data-check="wep-key">
        <span class="field-msg" id="key2-msg" aria-live="polite"></span>
      </td>
      <td>
        <label for="key2-len" class="visually-hidden">Key 2 length</label>
        <select id="key2-len">
          <option value="64" <%WL_KEY_LENTH_SELECT_64BIT_2%>>64-bit</option>
          <option value="128" <%WL_KEY_LENTH_SELECT_128BIT_2%>>128-bit</option>
        </select>
      </td>
      <td>
        <input type="radio" id="use2" name="wl_key" value="2" <%WL_KEY_SELECT_2%>>
        <label for="use2" class="visually-hidden">Use key 2</label>
      </td>
    </tr>
    <tr>
      <th scope="row"><label for="key3">Key 3</label></th>
      <td>
        <input type="password" id="key3" name="wl_key3" maxlength="26" autocomplete="off" spellcheck="false" aria-describedby="keys-hint key3-msg" value="<%WL_KEY_VALUE3%>" data-check="wep-key">
        <span class="field-msg" id="key3-msg" aria-live="polite"></span>
      </td>
      <td>
        <label for="key3-len" class="visually-hidden">Key 3 length</label>
        <select id="key3-len">
          <option value="64" <%WL_KEY_LENTH_SELECT_64BIT_3%>>64-bit</option>
          <option value="128" <%WL_KEY_LENTH_SELECT_128BIT_3%>>128-bit</option>
        </select>
      </td>
      <td>
        <input type="radio" id="use3" name="wl_key" value="3" <%WL_KEY_SELECT_3%>>
        <label for="use3" class="visually-hidden">Use key 3</label>
      </td>
    </tr>
    <tr>
      <th scope="row"><label for="key4">Key 4</label></th>
      <td>
        <input type="password" id="key4" name="wl_key4" maxlength="26" autocomplete="off" spellcheck="false" aria-describedby="keys-hint key4-msg" value="<%WL_KEY_VALUE4%>" data-check="wep-key">
        <span class="field-msg" id="key4-msg" aria-live="polite"></span>
      </td>
      <td>
        <label for="key4-len" class="visually-hidden">Key 4 length</label>
        <select id="key4-len">
          <option value="64" <%WL_KEY_LENTH_SELECT_64BIT_4%>>64-bit</option>
          <option value="128" <%WL_KEY_LENTH_SELECT_128BIT_4%>>128-bit</option>
        </select>
      </td>
      <td>
        <input type="radio" id="use4" name="wl_key" value="4" <%WL_KEY_SELECT_4%>>
        <label for="use4" class="visually-hidden">Use key 4</label>
      </td>
    </tr>
  </tbody>
</table>
<p class="hint" id="keys-hint">A 64-bit key has 5 characters or 10 hexadecimal digits, a 128-bit key 13 characters or 26 hexadecimal digits. An empty field leaves that key as it is.</p>
<div class="actions">
  <label class="choice"><input type="checkbox" id="show-keys" data-show-keys> Show keys</label>
</div>
<div class="actions"><button type="submit">Save</button></div>
</form>
</main>
</body>
</html>
