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
<p class="lead">The address of this computer on the network bridge, which joins the wireless stations and the wired network.</p>
<!--form-message-->
<form class="card" method="post" action="ip.asp">
<fieldset>
  <legend>How the address is set</legend>
  <div class="choices">
    <div class="choice">
      <input type="radio" id="dhcp-on" name="DHCP" value="1" required <%DHCP_CHECK%>>
      <label for="dhcp-on">Obtain an address automatically (DHCP)</label>
    </div>
    <div class="choice">
      <input type="radio" id="dhcp-off" name="DHCP" value="0" required>
      <label for="dhcp-off">Use this address</label>
    </div>
  </div>
</fieldset>
<fieldset id="static-address">
<legend class="visually-hidden">Fixed address</legend>
<div class="field" role="group" id="ip-address" aria-labelledby="ip-address-label" aria-describedby="ip-address-msg" data-check="address">
  <span class="label" id="ip-address-label">IP address</span>
  <div class="octets">
    <input type="text" inputmode="numeric" maxlength="3" autocomplete="off" name="IPAddr1" aria-label="IP address, part 1" value="<%IPAddr1%>">
    <span aria-hidden="true">.</span>
    <input type="text" inputmode="numeric" maxlength="3" autocomplete="off" name="IPAddr2" aria-label="IP address, part 2" value="<%IPAddr2%>">
    <span aria-hidden="true">.</span>
    <input type="text" inputmode="numeric" maxlength="3" autocomplete="off" name="IPAddr3" aria-label="IP address, part 3" value="<%IPAddr3%>">
    <span aria-hidden="true">.</span>
    <input type="text" inputmode="numeric" maxlength="3" autocomplete="off" name="IPAddr4" aria-label="IP address, part 4" value="<%IPAddr4%>">
  </div>
  <p class="field-msg" id="ip-address-msg" aria-live="polite"></p>
</div>
<div class="field" role="group" id="subnet-mask" aria-labelledby="subnet-mask-label" aria-describedby="subnet-mask-msg" data-check="address" data-mask>
  <span class="label" id="subnet-mask-label">Subnet mask</span>
  <div class="octets">
    <input type="text" inputmode="numeric" maxlength="3" autocomplete="off" name="Subnet1" aria-label="Subnet mask, part 1" value="<%Subnet1%>">
    <span aria-hidden="true">.</span>
    <input type="text" inputmode="numeric" maxlength="3" autocomplete="off" name="Subnet2" aria-label="Subnet mask, part 2" value="<%Subnet2%>">
    <span aria-hidden="true">.</span>
    <input type="text" inputmode="numeric" maxlength="3" autocomplete="off" name="Subnet3" aria-label="Subnet mask, part 3" value="<%Subnet3%>">
    <span aria-hidden="true">.</span>
    <input type="text" inputmode="numeric" maxlength="3" autocomplete="off" name="Subnet4" aria-label="Subnet mask, part 4" value="<%Subnet4%>">
  </div>
  <p class="field-msg" id="subnet-mask-msg" aria-live="polite"></p>
</div>
<div class="field" role="group" id="default-gateway" aria-labelledby="default-gateway-label" aria-describedby="default-gateway-msg" data-check="address" data-optional>
  <span class="label" id="default-gateway-label">Default gateway</span>
  <div class="octets">
    <input type="text" inputmode="numeric" maxlength="3" autocomplete="off" name="Gateway1" aria-label="Default gateway, part 1" value="<%Gateway1%>">
    <span aria-hidden="true">.</span>
    <input type="text" inputmode="numeric" maxlength="3" autocomplete="off" name="Gateway2" aria-label="Default gateway, part 2" value="<%Gateway2%>">
    <span aria-hidden="true">.</span>
    <input type="text" inputmode="numeric" maxlength="3" autocomplete="off" name="Gateway3" aria-label="Default gateway, part 3" value="<%Gateway3%>">
    <span aria-hidden="true">.</span>
    <input type="text" inputmode="numeric" maxlength="3" autocomplete="off" name="Gateway4" aria-label="Default gateway, part 4" value="<%Gateway4%>">
  </div>
  <p class="field-msg" id="default-gateway-msg" aria-live="polite"></p>
</div>
<p class="note">The gateway may stay empty. Stations reach this site at the new address once it is saved.</p>
</fieldset>
<div class="actions"><button type="submit">Save</button></div>
</form>
</main>
</body>
</html>
