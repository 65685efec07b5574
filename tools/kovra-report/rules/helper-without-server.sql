-- id: helper-without-server
-- severity: warning
-- title: A browser helper is registered without its class or server file
-- advice: The browser loads helpers by their class; one without a class entry or server file is
--   a left-over of an uninstalled program and can make the browser or Explorer slow or crash.
--   Remove the helper's entry (Internet Options, Manage add-ons, or the registry).
-- needs: helpers
SELECT at_file AS file, at_line AS line, class_name, server_path
FROM helpers
WHERE class_name = '' OR server_path = ''
