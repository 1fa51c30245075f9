-- Default user tools: the rows a new tools store receives and "Reset to defaults" restores (the program adds
-- its built-in session and process tools after these). Runs inside the caller's transaction. A reset keeps the
-- rows another program added since, so the script may find a category or tool of the same name: it then adds
-- only what is missing.
-- level: 0 computer, 1 session, 2 process; multi_target: 0 ask, 1 all, 2 focused.

INSERT OR IGNORE INTO command_categories (name, image_name, display_order) VALUES ('Computer', '', 0);

INSERT INTO commands (category_id, name, operation, file_name, parameters, directory, image_name, display_order, level, multi_target)
SELECT id, 'Remote Desktop', 'open', 'mstsc.exe', '/v:%computer_name%', '', 'remote_desktop', 0, 0, 0
FROM command_categories WHERE name = 'Computer'
AND NOT EXISTS (SELECT 1 FROM commands WHERE commands.category_id = command_categories.id AND commands.name = 'Remote Desktop');

INSERT INTO commands (category_id, name, operation, file_name, parameters, directory, image_name, display_order, level, multi_target)
SELECT id, 'Ping', 'open', 'cmd.exe', '/k ping %computer_ip%', '', 'information', 1, 0, 0
FROM command_categories WHERE name = 'Computer'
AND NOT EXISTS (SELECT 1 FROM commands WHERE commands.category_id = command_categories.id AND commands.name = 'Ping');

INSERT INTO commands (category_id, name, operation, file_name, parameters, directory, image_name, display_order, level, multi_target)
SELECT id, 'Shut down or restart', '', '%shutdown%', '', '', 'shutdown', 2, 0, 0
FROM command_categories WHERE name = 'Computer'
AND NOT EXISTS (SELECT 1 FROM commands WHERE commands.category_id = command_categories.id AND commands.name = 'Shut down or restart');

INSERT INTO commands (category_id, name, operation, file_name, parameters, directory, image_name, display_order, level, multi_target)
SELECT id, 'Send message', '', '%send_message%', '', '', 'message', 3, 1, 0
FROM command_categories WHERE name = 'Computer'
AND NOT EXISTS (SELECT 1 FROM commands WHERE commands.category_id = command_categories.id AND commands.name = 'Send message');
