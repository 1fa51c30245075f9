-- Default message presets: the rows a new presets store receives and "Reset to defaults" restores.
-- Runs inside the caller's transaction, so it has no BEGIN or COMMIT of its own. A reset keeps the rows another
-- program added since, so the script may find a category or preset of the same name: it then adds only what is
-- missing.
-- message_type: 0 none, 1 information, 2 warning, 3 error.

INSERT OR IGNORE INTO preset_categories (name, image_name, display_order) VALUES ('Maintenance', '', 0);
INSERT OR IGNORE INTO preset_categories (name, image_name, display_order) VALUES ('Logoff', '', 1);
INSERT OR IGNORE INTO preset_categories (name, image_name, display_order) VALUES ('General', '', 2);

INSERT INTO presets (category_id, name, message_title, message_text, message_type, display_order)
SELECT id, 'Scheduled maintenance', 'Scheduled maintenance',
'This server will be restarted for maintenance in 15 minutes.
Please save your work and log off.', 2, 0 FROM preset_categories WHERE name = 'Maintenance'
AND NOT EXISTS (SELECT 1 FROM presets WHERE presets.category_id = preset_categories.id AND presets.name = 'Scheduled maintenance');

INSERT INTO presets (category_id, name, message_title, message_text, message_type, display_order)
SELECT id, 'Restart now', 'Server restart',
'This server will be restarted in 5 minutes. Please save your work now.', 3, 1
FROM preset_categories WHERE name = 'Maintenance'
AND NOT EXISTS (SELECT 1 FROM presets WHERE presets.category_id = preset_categories.id AND presets.name = 'Restart now');

INSERT INTO presets (category_id, name, message_title, message_text, message_type, display_order)
SELECT id, 'Maintenance finished', 'Maintenance finished',
'The maintenance is finished. You can continue working.', 1, 2 FROM preset_categories WHERE name = 'Maintenance'
AND NOT EXISTS (SELECT 1 FROM presets WHERE presets.category_id = preset_categories.id AND presets.name = 'Maintenance finished');

INSERT INTO presets (category_id, name, message_title, message_text, message_type, display_order)
SELECT id, 'Please log off', 'Please log off',
'Please save your work and log off within the next 10 minutes.', 2, 0 FROM preset_categories WHERE name = 'Logoff'
AND NOT EXISTS (SELECT 1 FROM presets WHERE presets.category_id = preset_categories.id AND presets.name = 'Please log off');

INSERT INTO presets (category_id, name, message_title, message_text, message_type, display_order)
SELECT id, 'Idle session', 'Idle session',
'Your session has been idle for a long time. Please log off when you are done.', 1, 1
FROM preset_categories WHERE name = 'Logoff'
AND NOT EXISTS (SELECT 1 FROM presets WHERE presets.category_id = preset_categories.id AND presets.name = 'Idle session');

INSERT INTO presets (category_id, name, message_title, message_text, message_type, display_order)
SELECT id, 'Greeting', 'Message from %user_name%',
'Hello, this is your administrator. Sent at %time_now% from %computer_name%.', 1, 0
FROM preset_categories WHERE name = 'General'
AND NOT EXISTS (SELECT 1 FROM presets WHERE presets.category_id = preset_categories.id AND presets.name = 'Greeting');
