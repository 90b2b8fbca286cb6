Content-type: text/html; charset=utf-8
Cache-Control: no-cache

<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="icon" href="data:,">
<title>Software AP Controller</title>
<style>
  body { margin: 0; font: 15px/1.5 system-ui, sans-serif; color: #263238; background: #eceff1; }
  header { background: #00695c; color: #fff; padding: 0.9em 1.5em; }
  header h1 { margin: 0; font-size: 1.35em; font-weight: 600; }
  main { max-width: 40em; margin: 1.5em auto; padding: 1.25em 1.5em; background: #fff;
         border: 1px solid #cfd8dc; border-radius: 6px; }
  .state { display: inline-block; padding: 0.1em 0.6em; border-radius: 1em;
           background: #e0f2f1; color: #004d40; font-weight: 600; }
</style>
</head>
<body>
<header><h1>Software AP Controller</h1></header>
<main>
<p><span class="state">Running</span></p>
<p>The wireless adapter of this computer runs as a software access point. It is joined with
the computer's other network adapters in the network bridge, so the stations that join its
wireless network reach the same network as this computer.</p>
<p>The access point runs with its saved profile. The pages that change its wireless, security,
access-control and address settings come with the administration site of a later version.</p>
</main>
</body>
</html>
