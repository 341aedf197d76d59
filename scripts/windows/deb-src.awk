# Prints, in deb822 form, a deb-src entry for every Debian `deb` entry of this machine's APT
# sources that has no deb-src twin yet: same URI, suite, components and signature settings.
#
#   awk -f deb-src.awk DEBIAN_REPOS SOURCES_FILE...
#
# DEBIAN_REPOS holds one "URI SUITE" pair per line: the repositories whose Release file names
# Debian as its origin (from `apt-get indextargets`), so a third-party entry gets no twin.
# SOURCES_FILE are one-line-style *.list files and deb822-style *.sources files.

function strip_slashes(uri) {
  sub(/\/+$/, "", uri)
  return uri
}

function trim(s) {
  sub(/^[ \t]+/, "", s)
  sub(/[ \t]+$/, "", s)
  return s
}

# Records one entry (for each of its suites) as a binary or a source entry.
function add(type, uri, suites, components, signed_by, trusted,    n, i, list, key) {
  uri = strip_slashes(uri)
  n = split(suites, list, /[ \t]+/)
  for (i = 1; i <= n; i++) {
    if (list[i] == "") continue
    key = uri " " list[i]
    if (type == "deb-src") {
      has_source[key] = 1
    } else if (type == "deb" && !(key in entry_uri)) {
      order[++entries] = key
      entry_uri[key] = uri
      entry_suite[key] = list[i]
      entry_components[key] = components
      entry_signed_by[key] = signed_by
      entry_trusted[key] = trusted
    }
  }
}

# One-line style: deb [ option=value ... ] URI SUITE [COMPONENT...]
function one_line(line,    n, words, i, j, type, signed_by, trusted, option, components) {
  sub(/#.*/, "", line)
  line = trim(line)
  n = split(line, words, /[ \t]+/)
  i = 1
  type = words[i++]
  if (type != "deb" && type != "deb-src") return
  signed_by = ""
  trusted = ""
  if (substr(words[i], 1, 1) == "[") {
    # The options end at the word ending in "]"; "[" and "]" may stand alone or touch a word.
    for (; i <= n; i++) {
      option = words[i]
      gsub(/[\[\]]/, "", option)
      if (tolower(option) ~ /^signed-by=/) signed_by = substr(option, 11)
      else if (tolower(option) ~ /^trusted=/) trusted = substr(option, 9)
      if (words[i] ~ /\]$/) { i++; break }
    }
  }
  if (i + 1 > n) return
  components = ""
  for (j = i + 2; j <= n; j++) components = components (components == "" ? "" : " ") words[j]
  add(type, words[i], words[i + 1], components, signed_by, trusted)
}

# deb822 style: a stanza of "Field: value" lines, continuation lines starting with blanks.
function end_stanza(    types, n, list, i, uris, m, ulist, k) {
  if (stanza_fields > 0 && tolower(field["enabled"]) != "no") {
    n = split(field["types"], list, /[ \t]+/)
    m = split(field["uris"], ulist, /[ \t]+/)
    for (i = 1; i <= n; i++) {
      for (k = 1; k <= m; k++) {
        if (list[i] != "" && ulist[k] != "")
          add(list[i], ulist[k], field["suites"], field["components"], field["signed-by"],
              field["trusted"])
      }
    }
  }
  split("", field)
  stanza_fields = 0
  last = ""
}

function stanza_line(line,    colon, name) {
  if (line ~ /^#/) return
  if (line ~ /^[ \t]*$/) { end_stanza(); return }
  if (line ~ /^[ \t]/) {
    # A continuation: Signed-By may hold a whole armoured key.
    if (last != "") field[last] = field[last] "\n" line
    return
  }
  colon = index(line, ":")
  if (colon == 0) return
  name = tolower(trim(substr(line, 1, colon - 1)))
  field[name] = trim(substr(line, colon + 1))
  last = name
  stanza_fields++
}

FNR == 1 {
  if (previous_file ~ /\.sources$/) end_stanza()
  previous_file = FILENAME
  file_index++
}

file_index == 1 {
  if (NF >= 2) debian[strip_slashes($1) " " $2] = 1
  next
}

FILENAME ~ /\.sources$/ { stanza_line($0); next }
{ one_line($0) }

END {
  if (previous_file ~ /\.sources$/) end_stanza()
  for (i = 1; i <= entries; i++) {
    key = order[i]
    if (!(key in debian) || (key in has_source)) continue
    print ""
    print "Types: deb-src"
    print "URIs: " entry_uri[key]
    print "Suites: " entry_suite[key]
    if (entry_components[key] != "") print "Components: " entry_components[key]
    if (entry_signed_by[key] ~ /^\n/) print "Signed-By:" entry_signed_by[key]
    else if (entry_signed_by[key] != "") print "Signed-By: " entry_signed_by[key]
    if (entry_trusted[key] != "") print "Trusted: " entry_trusted[key]
  }
}
