-- id: firewall-off
-- severity: critical
-- title: The Windows Firewall is off for the current profile
-- advice: The machine is open to its network. Unless another firewall product is listed, ask
--   the user to turn the Windows Firewall on (Control Panel, Windows Defender Firewall).
-- needs: firewall, security
SELECT at_file AS file, at_line AS line, home_enabled, public_enabled, current_enabled
FROM firewall
WHERE manager_valid = 1 AND current_enabled = 0
  AND NOT EXISTS (SELECT 1 FROM security WHERE class = 'FirewallProduct' AND enabled = 1)
