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
<title>Setup wizard</title>
</head>
<body class="page" data-menu="wizard.asp">
<main>
<h1 tabindex="-1">Setup wizard</h1>
<p class="lead">Sets up the wireless network in three short steps: its name and channel, its security, then a check before saving.</p>
<!--form-message-->
<ol class="steps" id="wizard-steps" hidden>
  <li>Network</li>
  <li>Security</li>
  <li>Save</li>
</ol>
<form class="card" id="wizard" method="post" action="wizard.asp" novalidate data-wizard>
<input type="hidden" name="next_page" value="w_done.asp">
<input type="hidden" id="wz-open-auth" name="wl_auth" value="0" disabled>
<section data-step="1" aria-labelledby="step1-title">
<h2 id="step1-title" tabindex="-1">Step 1: Network name and channel</h2>
<div class="field">
  <label for="wz-ssid">Network name (SSID)</label>
  <input type="text" id="wz-ssid" name="SSID" maxlength="32" required autocomplete="off" spellcheck="false" aria-describedby="wz-ssid-hint wz-ssid-msg" value="<%SSID%> data-check="ssid">
  <p class="hint" id="wz-ssid-hint">1 to 32 characters; stations look for this name.</p>
  <p class="field-msg" id="wz-ssid-msg" aria-live="polite"></p>
</div>
<div class="field">
  <label for="wz-channel">Channel</label>
  <select id="wz-channel" name="Channel" aria-describedby="wz-channel-hint"><%CHANNEL_SELECT%></select>
  <p class="hint" id="wz-channel-hint">Channels 1, 6 and 11 do not overlap; pick the one nearby networks use least.</p>
</div>
<div class="actions" data-wizard-nav hidden><button type="button" data-wizard-next>Next</button></div>
</section>
<section data-step="2" aria-labelledby="step2-title">
<h2 id="step2-title" tabindex="-1">Step 2: Security</h2>
<div class="field">
  <label for="wz-wep">Encryption</label>
  <select id="wz-wep" name="wl_wep" aria-describedby="wz-wep-hint">
    <option value="0" <%WEP_DISABLE_SELECT%>>None (open network)</option>
    <option value="1" <%WEP_ENABLE_SELECT%>>WEP</option>
  </select>
  <p class="hint" id="wz-wep-hint">With WEP, stations need the key below to join.</p>
</div>
<fieldset id="wz-wep-fields">
<legend class="visually-hidden">WEP settings</legend>
<div class="field">
  <label for="wz-auth">Authentication</label>
  <select id="wz-auth" name="wl_auth">
    <option value="0" <%OPEN_SYSTEM_SELECT%>>Open system</option>
    <option value="1" <%SHARED_SYSTEM_SELECT%>>Shared key</option>
  </select>
</div>
<div class="field">
  <label for="key1">WEP key 1</label>
  <input type="password" id="key1" name="wl_key1" maxlength="26" autocomplete="off" spellcheck="false" aria-describedby="key1-hint key1-msg" value="<%WL_KEY_VALUE1%>" data-check="wep-key">
  <p class="hint" id="key1-hint">5 or 13 characters, or 10 or 26 hexadecimal digits (64-bit or 128-bit).</p>
  <p class="field-msg" id="key1-msg" aria-live="polite"></p>
</div>
<div class="field">
  <span></span>
  <label class="choice"><input type="checkbox" id="wz-show-key" data-show-keys> Show key</label>
</div>
</fieldset>
<div class="actions" data-wizard-nav hidden>
  <button type="button" class="secondary" data-wizard-back>Back</button>
  <button type="button" data-wizard-next>Next</button>
</div>
</section>
<section data-step="3" aria-labelledby="step3-title">
<h2 id="step3-title" tabindex="-1">Step 3: Check and save</h2>
<dl class="facts" id="wz-summary" hidden>
  <dt>Network name</dt>
  <dd class="ssid" id="sum-ssid"></dd>
  <dt>Channel</dt>
  <dd id="sum-channel"></dd>
  <dt>Security</dt>
  <dd id="sum-security"></dd>
</dl>
<p class="note">Stations connected now drop and join again with the new settings.</p>
<div class="actions">
  <button type="button" class="secondary" data-wizard-nav data-wizard-back hidden>Back</button>
  <button type="submit">Save settings</button>
</div>
</section>
</form>
</main>
</body>
</html>
