-- id: antivirus-out-of-date
-- severity: warning
-- title: An enabled antivirus product is out of date
-- advice: Its signatures are old, so it misses current threats and may flag the product's new
--   files wrongly. Ask the user to update it (or to check why its updates fail).
-- needs: security
SELECT at_file AS file, at_line AS line, name, product_state
FROM security
WHERE class = 'AntiVirusProduct' AND enabled = 1 AND up_to_date = 0
