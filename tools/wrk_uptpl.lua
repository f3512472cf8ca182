-- Uploads of whole profile strings for random accounts among the first 100000.
local ints = {"diamonds","money","lastlvl","oghab","oghab3","oghab5","hoot","fajr","fajr_slow","shahab",
  "shahab_mine","fateh110","fateh313","tochka","ghadr","sejil","sejil_fire","fattah","fattah_electro",
  "ghasem","karar","shahed","arash","f14","allslot"}
counter = 0
request = function()
  counter = counter + 1
  local who = math.random(1, 100000)
  local parts = {}
  for i, name in ipairs(ints) do
    local v = 0
    if name == "money" then v = counter elseif name == "diamonds" then v = 2 elseif name == "lastlvl" then v = 1 end
    parts[#parts + 1] = "&" .. name .. "=" .. v
  end
  local path = "/korvan.php?stuff=uptpl&username=p" .. who .. "%40x.com&sckey=separ-development-client-key&uidsys=d&phone=x"
    .. table.concat(parts) .. "&lvl_data=%7B%220%22%3A2%2C%221%22%3A0%7D&alltoken=&ban=0"
  return wrk.format("GET", path)
end
