// daemon_read reads a configuration file with the YAML library the daemon uses and prints what
// it read, in a form two readings can be compared by: first the records the daemon decodes, then
// the whole first document as plain values (aliases followed, merges applied, every section).
//
//	daemon_read [-without N] [-key N=M]... FILE
//	daemon_read -each FILE...
//	daemon_read -keys-json FILE
//
// -without N leaves key N out of both, so that a file before and after key N's removal must
// print the same. -key N=M reads key M of the file as key N (-key N= as no key N), all of them
// at once, so that a file before a move, swap or copy prints what the file after it must. A file the daemon cannot read ends with status 1 and the library's message.
//
// -keys-json prints instead the keys alone as a JSON array in number order, each with "key" and
// the settings the daemon reads as set (an empty text is not).
package main

import (
	"encoding/json"
	"flag"
	"fmt"
	"os"
	"sort"
	"strconv"
	"strings"

	"gopkg.in/yaml.v3"
)

type pollConfig struct {
	Command  string            `yaml:"command"`
	Interval string            `yaml:"interval"`
	Match    string            `yaml:"match"`
	Module   string            `yaml:"module"`
	Function string            `yaml:"function"`
	Params   map[string]string `yaml:"params"`
}

type keyConfig struct {
	Icon      string            `yaml:"icon"`
	Command   string            `yaml:"command"`
	IconTrue  string            `yaml:"icon_true"`
	IconFalse string            `yaml:"icon_false"`
	Poll      *pollConfig       `yaml:"poll"`
	Module    string            `yaml:"module"`
	Function  string            `yaml:"function"`
	Params    map[string]string `yaml:"params"`
}

type deviceConfig struct {
	VendorID  uint16 `yaml:"vendor_id"`
	ProductID uint16 `yaml:"product_id"`
}

type config struct {
	IconsDir   string              `yaml:"icons_dir"`
	Brightness int64               `yaml:"brightness"`
	Device     deviceConfig        `yaml:"device"`
	Keys       map[int64]keyConfig `yaml:"keys"`
}

// canonical writes a value with its maps sorted by key and no type names, so that an empty
// mapping reads the same whatever map type the library chose for it.
func canonical(v interface{}) string {
	switch t := v.(type) {
	case map[string]interface{}:
		m := map[string]string{}
		for k, x := range t {
			m[fmt.Sprintf("%#v", k)] = canonical(x)
		}
		return sorted(m)
	case map[interface{}]interface{}:
		m := map[string]string{}
		for k, x := range t {
			m[fmt.Sprintf("%#v", k)] = canonical(x)
		}
		return sorted(m)
	case []interface{}:
		parts := make([]string, len(t))
		for i, x := range t {
			parts[i] = canonical(x)
		}
		return "[" + strings.Join(parts, ", ") + "]"
	default:
		return fmt.Sprintf("%#v", t)
	}
}

func sorted(m map[string]string) string {
	keys := make([]string, 0, len(m))
	for k := range m {
		keys = append(keys, k)
	}
	sort.Strings(keys)
	parts := make([]string, len(keys))
	for i, k := range keys {
		parts[i] = k + ": " + m[k]
	}
	return "{" + strings.Join(parts, ", ") + "}"
}

// renumbering holds the -key flags: key N reads as key M of the file, or as nothing.
type renumbering map[int64]*int64

func (r renumbering) String() string { return fmt.Sprint(map[int64]*int64(r)) }

func (r renumbering) Set(s string) error {
	to, from, ok := strings.Cut(s, "=")
	if !ok {
		return fmt.Errorf("want N=M or N=, not %q", s)
	}
	n, err := strconv.ParseInt(to, 10, 64)
	if err != nil {
		return err
	}
	if from == "" {
		r[n] = nil
		return nil
	}
	m, err := strconv.ParseInt(from, 10, 64)
	if err != nil {
		return err
	}
	r[n] = &m
	return nil
}

// renumberedRecords applies the -key flags to the decoded keys.
func renumberedRecords(keys map[int64]keyConfig, r renumbering) map[int64]keyConfig {
	out := map[int64]keyConfig{}
	for n, k := range keys {
		if _, named := r[n]; !named {
			out[n] = k
		}
	}
	for n, from := range r {
		if from == nil {
			continue
		}
		if k, ok := keys[*from]; ok {
			out[n] = k
		}
	}
	return out
}

// renumberedValues applies the -key flags to the document's keys mapping, whose keys are
// the library's integers.
func renumberedValues(keys map[interface{}]interface{}, r renumbering) map[interface{}]interface{} {
	byNumber := map[int64]interface{}{}
	out := map[interface{}]interface{}{}
	for k, v := range keys {
		if n, err := strconv.ParseInt(fmt.Sprint(k), 10, 64); err == nil {
			byNumber[n] = v
			if _, named := r[n]; named {
				continue
			}
		}
		out[k] = v
	}
	for n, from := range r {
		if from == nil {
			continue
		}
		if v, ok := byNumber[*from]; ok {
			out[int(n)] = v
		}
	}
	return out
}

type pollJSON struct {
	Command  string            `json:"command,omitempty"`
	Interval string            `json:"interval,omitempty"`
	Match    string            `json:"match,omitempty"`
	Module   string            `json:"module,omitempty"`
	Function string            `json:"function,omitempty"`
	Params   map[string]string `json:"params,omitempty"`
}

type keyJSON struct {
	Key       int64             `json:"key"`
	Icon      string            `json:"icon,omitempty"`
	Command   string            `json:"command,omitempty"`
	Module    string            `json:"module,omitempty"`
	Function  string            `json:"function,omitempty"`
	Params    map[string]string `json:"params,omitempty"`
	IconTrue  string            `json:"icon_true,omitempty"`
	IconFalse string            `json:"icon_false,omitempty"`
	Poll      *pollJSON         `json:"poll,omitempty"`
}

// keysJSON is the keys the daemon reads in one file, as JSON, or the library's refusal.
func keysJSON(data []byte) (string, error) {
	var cfg config
	if err := yaml.Unmarshal(data, &cfg); err != nil {
		return "", err
	}
	numbers := make([]int64, 0, len(cfg.Keys))
	for n := range cfg.Keys {
		numbers = append(numbers, n)
	}
	sort.Slice(numbers, func(i, j int) bool { return numbers[i] < numbers[j] })
	list := make([]keyJSON, 0, len(numbers))
	for _, n := range numbers {
		k := cfg.Keys[n]
		j := keyJSON{Key: n, Icon: k.Icon, Command: k.Command, Module: k.Module,
			Function: k.Function, Params: k.Params, IconTrue: k.IconTrue, IconFalse: k.IconFalse}
		if k.Poll != nil {
			j.Poll = &pollJSON{Command: k.Poll.Command, Interval: k.Poll.Interval,
				Match: k.Poll.Match, Module: k.Poll.Module, Function: k.Poll.Function,
				Params: k.Poll.Params}
		}
		list = append(list, j)
	}
	out, err := json.Marshal(list)
	if err != nil {
		return "", err
	}
	return string(out) + "\n", nil
}

// reading is what the daemon reads of one file, or the library's refusal.
func reading(data []byte, without int64, keysAs renumbering) (string, error) {
	var cfg config
	if err := yaml.Unmarshal(data, &cfg); err != nil {
		return "", err
	}
	var doc interface{}
	if err := yaml.Unmarshal(data, &doc); err != nil {
		return "", err
	}
	if without >= 0 {
		delete(cfg.Keys, without)
		if root, ok := doc.(map[string]interface{}); ok {
			switch keys := root["keys"].(type) {
			case map[interface{}]interface{}:
				for k := range keys {
					if fmt.Sprint(k) == fmt.Sprint(without) {
						delete(keys, k)
					}
				}
			case map[string]interface{}:
				delete(keys, fmt.Sprint(without))
			}
		}
	}
	if len(keysAs) > 0 {
		cfg.Keys = renumberedRecords(cfg.Keys, keysAs)
		if root, ok := doc.(map[string]interface{}); ok {
			if keys, ok := root["keys"].(map[interface{}]interface{}); ok {
				root["keys"] = renumberedValues(keys, keysAs)
			}
		}
	}
	var out strings.Builder
	fmt.Fprintf(&out, "icons_dir=%q brightness=%d device=%+v\n", cfg.IconsDir, cfg.Brightness, cfg.Device)
	numbers := make([]int64, 0, len(cfg.Keys))
	for n := range cfg.Keys {
		numbers = append(numbers, n)
	}
	sort.Slice(numbers, func(i, j int) bool { return numbers[i] < numbers[j] })
	for _, n := range numbers {
		k := cfg.Keys[n]
		poll := "none"
		if k.Poll != nil {
			poll = fmt.Sprintf("%+v", *k.Poll)
		}
		k.Poll = nil
		fmt.Fprintf(&out, "key %d: %+v poll=%s\n", n, k, poll)
	}
	fmt.Fprintf(&out, "document: %s\n", canonical(doc))
	return out.String(), nil
}

func main() {
	without := flag.Int64("without", -1, "leave this key out")
	keysAs := renumbering{}
	flag.Var(keysAs, "key", "N=M: read key M as key N; N=: no key N")
	each := flag.Bool("each", false, "read every FILE given, one line each: ok READING or refused: MESSAGE")
	asJSON := flag.Bool("keys-json", false, "print the keys alone, as JSON")
	flag.Parse()
	if *each {
		// Many files in one run, for the tests that judge thousands of them.
		for _, name := range flag.Args() {
			data, err := os.ReadFile(name)
			var text string
			if err == nil {
				text, err = reading(data, *without, keysAs)
			}
			if err != nil {
				fmt.Printf("refused: %s\n", strings.ReplaceAll(err.Error(), "\n", " | "))
			} else {
				fmt.Printf("ok %s\n", strings.ReplaceAll(strings.TrimSuffix(text, "\n"), "\n", " | "))
			}
		}
		return
	}
	if flag.NArg() != 1 {
		fmt.Fprintln(os.Stderr, "usage: daemon_read [-without N] FILE | daemon_read -each FILE... | daemon_read -keys-json FILE")
		os.Exit(2)
	}
	data, err := os.ReadFile(flag.Arg(0))
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	read := func(data []byte) (string, error) { return reading(data, *without, keysAs) }
	if *asJSON {
		read = keysJSON
	}
	text, err := read(data)
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	fmt.Print(text)
}
