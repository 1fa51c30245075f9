-- Built-in filter presets of the three live lists. The script runs whole each time it is imported (a new
-- table, a list found empty at start-up, a restore of the defaults): each insert leaves a preset of the same
-- list and name (ASCII letter case ignored) alone and adds only the missing ones. Queries name fields by id.

-- process
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'process', 'High CPU (>50%)', 'Processes using more than 50% CPU',
       '{"logicalOp":"and","conditions":[{"field":"cpu","fieldType":"double","operator":"greaterThan","value":50,"valueMax":null,"enabled":true}]}', 0, 1
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'process' AND name = 'High CPU (>50%)' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'process', 'High Memory (>100MB)', 'Processes using more than 100MB of memory',
       '{"logicalOp":"and","conditions":[{"field":"memory","fieldType":"integer","operator":"greaterThan","value":100,"valueMax":null,"enabled":true}]}', 1, 1
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'process' AND name = 'High Memory (>100MB)' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'process', 'User Processes', 'Processes running in user sessions',
       '{"logicalOp":"and","conditions":[{"field":"session","fieldType":"integer","operator":"greaterThan","value":0,"valueMax":null,"enabled":true}]}', 2, 1
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'process' AND name = 'User Processes' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'process', 'System Processes', 'Processes running in session 0',
       '{"logicalOp":"and","conditions":[{"field":"session","fieldType":"integer","operator":"equals","value":0,"valueMax":null,"enabled":true}]}', 3, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'process' AND name = 'System Processes' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'process', 'Many Handles (>1000)', 'Processes with more than 1000 handles',
       '{"logicalOp":"and","conditions":[{"field":"handles","fieldType":"integer","operator":"greaterThan","value":1000,"valueMax":null,"enabled":true}]}', 4, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'process' AND name = 'Many Handles (>1000)' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'process', 'Many Threads (>50)', 'Processes with more than 50 threads',
       '{"logicalOp":"and","conditions":[{"field":"threads","fieldType":"integer","operator":"greaterThan","value":50,"valueMax":null,"enabled":true}]}', 5, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'process' AND name = 'Many Threads (>50)' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'process', 'Current User', 'Processes of current user',
       '{"logicalOp":"and","conditions":[{"field":"user","fieldType":"string","operator":"equals","value":"%USERNAME%","valueMax":"","enabled":true}]}', 6, 1
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'process' AND name = 'Current User' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'process', 'High Memory (>500MB)', 'Processes using more than 500MB of memory',
       '{"logicalOp":"and","conditions":[{"field":"memory","fieldType":"integer","operator":"greaterThan","value":500,"valueMax":null,"enabled":true}]}', 7, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'process' AND name = 'High Memory (>500MB)' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'process', 'Active Processes', 'Processes currently using CPU',
       '{"logicalOp":"and","conditions":[{"field":"cpu","fieldType":"double","operator":"greaterThan","value":0,"valueMax":null,"enabled":true}]}', 8, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'process' AND name = 'Active Processes' COLLATE NOCASE);

-- session
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'session', 'Active Users', 'Users with active sessions',
       '{"logicalOp":"and","conditions":[{"field":"state","fieldType":"string","operator":"equals","value":"Active","valueMax":"","enabled":true}]}', 0, 1
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'session' AND name = 'Active Users' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'session', 'Disconnected Users', 'Users with disconnected sessions',
       '{"logicalOp":"and","conditions":[{"field":"state","fieldType":"string","operator":"equals","value":"Disconnected","valueMax":"","enabled":true}]}', 1, 1
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'session' AND name = 'Disconnected Users' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'session', 'Idle Users', 'Users idle for more than 5 minutes',
       '{"logicalOp":"and","conditions":[{"field":"idle","fieldType":"integer","operator":"greaterThan","value":5,"valueMax":null,"enabled":true,"valueUnit":"min"}]}', 2, 1
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'session' AND name = 'Idle Users' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'session', 'Current User', 'Sessions of current user',
       '{"logicalOp":"and","conditions":[{"field":"user","fieldType":"string","operator":"equals","value":"%USERNAME%","valueMax":"","enabled":true}]}', 3, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'session' AND name = 'Current User' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'session', 'High CPU (>50%)', 'Users using more than 50% CPU',
       '{"logicalOp":"and","conditions":[{"field":"cpu","fieldType":"double","operator":"greaterThan","value":50,"valueMax":null,"enabled":true}]}', 4, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'session' AND name = 'High CPU (>50%)' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'session', 'High Memory (>100MB)', 'Users using more than 100MB of memory',
       '{"logicalOp":"and","conditions":[{"field":"memory","fieldType":"integer","operator":"greaterThan","value":100,"valueMax":null,"enabled":true}]}', 5, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'session' AND name = 'High Memory (>100MB)' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'session', 'Poor Connection (<25%)', 'Sessions with poor connection quality',
       '{"logicalOp":"and","conditions":[{"field":"quality","fieldType":"double","operator":"greaterThan","value":0,"valueMax":null,"enabled":true},{"field":"quality","fieldType":"double","operator":"lessThan","value":25,"valueMax":null,"enabled":true}]}', 6, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'session' AND name = 'Poor Connection (<25%)' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'session', 'Degraded Connection (<50%)', 'Sessions with fair or poor connection quality',
       '{"logicalOp":"and","conditions":[{"field":"quality","fieldType":"double","operator":"greaterThan","value":0,"valueMax":null,"enabled":true},{"field":"quality","fieldType":"double","operator":"lessThan","value":50,"valueMax":null,"enabled":true}]}', 7, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'session' AND name = 'Degraded Connection (<50%)' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'session', 'Packet Loss (>1%)', 'Sessions with packet loss above 1%',
       '{"logicalOp":"and","conditions":[{"field":"loss","fieldType":"double","operator":"greaterThan","value":1,"valueMax":null,"enabled":true}]}', 8, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'session' AND name = 'Packet Loss (>1%)' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'session', 'Network Trouble', 'Sessions with packet loss or high retransmission',
       '{"logicalOp":"or","conditions":[{"field":"loss","fieldType":"double","operator":"greaterThan","value":1,"valueMax":null,"enabled":true},{"field":"retransmission","fieldType":"double","operator":"greaterThan","value":5,"valueMax":null,"enabled":true}]}', 9, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'session' AND name = 'Network Trouble' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'session', 'Locked Sessions', 'Sessions locked at the workstation',
       '{"logicalOp":"and","conditions":[{"field":"locked","fieldType":"boolean","operator":"equals","value":"true","valueMax":"","enabled":true}]}', 10, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'session' AND name = 'Locked Sessions' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'session', 'Not Locked', 'Sessions that are not locked',
       '{"logicalOp":"and","conditions":[{"field":"locked","fieldType":"boolean","operator":"equals","value":"false","valueMax":"","enabled":true}]}', 11, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'session' AND name = 'Not Locked' COLLATE NOCASE);

-- server
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'server', 'High CPU (>80%)', 'Servers using more than 80% CPU',
       '{"logicalOp":"and","conditions":[{"field":"cpu","fieldType":"double","operator":"greaterThan","value":80,"valueMax":null,"enabled":true}]}', 0, 1
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'server' AND name = 'High CPU (>80%)' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'server', 'High Memory (>80%)', 'Servers using more than 80% memory',
       '{"logicalOp":"and","conditions":[{"field":"mempct","fieldType":"double","operator":"greaterThan","value":80,"valueMax":null,"enabled":true}]}', 1, 1
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'server' AND name = 'High Memory (>80%)' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'server', 'Many Users (>10)', 'Servers with more than 10 users',
       '{"logicalOp":"and","conditions":[{"field":"users","fieldType":"integer","operator":"greaterThan","value":10,"valueMax":null,"enabled":true}]}', 2, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'server' AND name = 'Many Users (>10)' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'server', 'Overloaded (>90%)', 'Servers with CPU or memory above 90%',
       '{"logicalOp":"or","conditions":[{"field":"cpu","fieldType":"double","operator":"greaterThan","value":90,"valueMax":null,"enabled":true},{"field":"mempct","fieldType":"double","operator":"greaterThan","value":90,"valueMax":null,"enabled":true}]}', 3, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'server' AND name = 'Overloaded (>90%)' COLLATE NOCASE);
INSERT OR IGNORE INTO filter_presets (preset_type, name, description, query_json, display_order, show_button)
SELECT 'server', 'Poor Connection (<50%)', 'Servers with median connection quality below 50%',
       '{"logicalOp":"and","conditions":[{"field":"quality","fieldType":"double","operator":"greaterThan","value":0,"valueMax":null,"enabled":true},{"field":"quality","fieldType":"double","operator":"lessThan","value":50,"valueMax":null,"enabled":true}]}', 4, 0
WHERE NOT EXISTS (SELECT 1 FROM filter_presets WHERE preset_type = 'server' AND name = 'Poor Connection (<50%)' COLLATE NOCASE);
