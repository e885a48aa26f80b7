# Run as a script after JUCE has written the LV2 bundle's dsp.ttl (-DTTL=...):
# JUCE 7 declares every effect "a lv2:Plugin" only, and hosts group plug-ins
# by class. Ours is a spatial effect.
file(READ "${TTL}" text)
if(text MATCHES "lv2:SpatialPlugin")
    return()
endif()
string(REPLACE "\ta lv2:Plugin ;" "\ta lv2:Plugin , lv2:SpatialPlugin ;" declared "${text}")
if(declared STREQUAL text)
    message(WARNING "${TTL}: no 'a lv2:Plugin' line, the plug-in class is left as JUCE wrote it")
    return()
endif()
file(WRITE "${TTL}" "${declared}")
