-- Default user tools: the rows a new tools store receives and "Reset to defaults" restores (the program adds
-- its built-in session and process tools after these). Runs inside the caller's transaction.
-- level: 0 computer, 1 session, 2 process; multi_target: 0 ask, 1 all, 2 focused.

INSERT INTO command_categories (name, image_name, display_order) VALUES ('Computer', '', 0);

INSERT INTO commands (category_id, name, operation, file_name, parameters, directory, image_name, display_order, level, multi_target)
SELECT id, 'Remote Desktop', 'open', 'mstsc.exe', '/v:%computer_name%', '', 'remote_desktop', 0, 0, 0
FROM command_categories WHERE name = 'Computer';

INSERT INTO commands (category_id, name, operation, file_name, parameters, directory, image_name, display_order, level, multi_target)
SELECT id, 'Ping', 'open', 'cmd.exe', '/k ping %computer_ip%', '', 'information', 1, 0, 0
FROM command_categories WHERE name = 'Computer';

INSERT INTO commands (category_id, name, operation, file_name, parameters, directory, image_name, display_order, level, multi_target)
SELECT id, 'Shut down or restart', '', '%shutdown%', '', '', 'shutdown', 2, 0, 0
FROM command_categories WHERE name = 'Computer';

INSERT INTO commands (category_id, name, operation, file_name, parameters, directory, image_name, display_order, level, multi_target)
SELECT id, 'Send message', '', '%send_message%', '', '', 'message', 3, 1, 0
FROM command_categories WHERE name = 'Computer';
