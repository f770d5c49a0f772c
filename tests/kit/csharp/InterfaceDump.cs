// Writes the C# binding's declarations as the runtime sees them, for the
// interface check to compare with zamrel.h: every DllImport method of
// Zamrel.ZamrelNative and its int constants, read by reflection from the
// compiled binding (so a declaration is judged by what it compiles to, not
// by how its text looks).
// Usage: InterfaceDump BINDING_ASSEMBLY OUTPUT_JSON
//
// {"functions": {"<method>": {"dll": "Zamrel.dll", "entry": "<export>",
//                             "convention": "stdcall", "charset": "Ansi",
//                             "exactSpelling": true, "preserveSig": true,
//                             "result": "int", "args": ["int", "byte[]", ...],
//                             "names": ["value", "cardData", ...]}},
//  "sizes": {"<...BufSize constant>": n},
//  "constants": {"<every int constant>": n}}
// A type is the C# name (int, string, byte[], IntPtr, StringBuilder, or the
// full name), "ref "/"out " before a by-reference one, then what changes
// its marshalling: ":<UnmanagedType>" from [MarshalAs] (a custom marshaler
// as ":CustomMarshaler(<its full type name>)", an array size as
// "(SizeConst=n)"), ":In" and ":Out" for those attributes on a by-value one.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;

static class InterfaceDump
{
    static int Main(string[] args)
    {
        if (args.Length != 2) {
            Console.Error.WriteLine("usage: InterfaceDump BINDING_ASSEMBLY OUTPUT_JSON");
            return 2;
        }
        Type native = Assembly.LoadFrom(args[0]).GetType("Zamrel.ZamrelNative", true);
        var functions = new List<string>();
        const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                                 BindingFlags.DeclaredOnly;
        foreach (MethodInfo method in native.GetMethods(all).OrderBy(m => m.MetadataToken)) {
            var import = (DllImportAttribute)method.GetCustomAttributes(typeof(DllImportAttribute), false)
                                                   .FirstOrDefault();
            if (import == null) continue;
            ParameterInfo[] parameters = method.GetParameters();
            functions.Add(Field(method.Name, "{" + string.Join(", ", new[] {
                Field("dll", Quote(import.Value)),
                Field("entry", Quote(import.EntryPoint ?? method.Name)),
                Field("convention", Quote(import.CallingConvention.ToString().ToLowerInvariant())),
                Field("charset", Quote(import.CharSet.ToString())),
                Field("exactSpelling", import.ExactSpelling ? "true" : "false"),
                Field("preserveSig", import.PreserveSig ? "true" : "false"),
                Field("result", Quote(Describe(method.ReturnParameter))),
                Field("args", "[" + string.Join(", ", parameters.Select(p => Quote(Describe(p)))) + "]"),
                Field("names", "[" + string.Join(", ", parameters.Select(p => Quote(p.Name))) + "]"),
            }) + "}"));
        }
        List<FieldInfo> constants = native.GetFields(BindingFlags.Public | BindingFlags.Static)
                                          .Where(f => f.IsLiteral && f.FieldType == typeof(int))
                                          .OrderBy(f => f.MetadataToken)
                                          .ToList();
        List<FieldInfo> sizes = constants.Where(f => f.Name.EndsWith("BufSize")).ToList();
        string json = "{\n  \"functions\": {\n    " + string.Join(",\n    ", functions) + "\n  },\n" +
                      "  \"sizes\": {" + Values(sizes) + "},\n" +
                      "  \"constants\": {" + Values(constants) + "}\n}\n";
        File.WriteAllText(args[1], json, new UTF8Encoding(false));
        Console.WriteLine("InterfaceDump: " + functions.Count + " functions, " + sizes.Count + " sizes -> " + args[1]);
        return 0;
    }

    static string Describe(ParameterInfo parameter)
    {
        Type type = parameter.ParameterType;
        string text;
        if (type.IsByRef) {
            bool outOnly = parameter.IsOut && !parameter.IsIn;
            text = (outOnly ? "out " : "ref ") + TypeName(type.GetElementType());
        } else {
            text = TypeName(type);
        }
        var marshal = (MarshalAsAttribute)parameter.GetCustomAttributes(typeof(MarshalAsAttribute), false)
                                                   .FirstOrDefault();
        if (marshal != null) {
            text += ":" + marshal.Value;
            if (marshal.Value == UnmanagedType.CustomMarshaler) {
                text += "(" + (marshal.MarshalTypeRef != null ? marshal.MarshalTypeRef.FullName : marshal.MarshalType) +
                        ")";
            }
            if (marshal.SizeConst != 0) text += "(SizeConst=" + marshal.SizeConst + ")";
        }
        if (!type.IsByRef && parameter.Position >= 0) {
            if (parameter.IsIn) text += ":In";
            if (parameter.IsOut) text += ":Out";
        }
        return text;
    }

    static string TypeName(Type type)
    {
        if (type.IsArray) return TypeName(type.GetElementType()) + "[]";
        switch (type.FullName) {
        case "System.Void": return "void";
        case "System.Boolean": return "bool";
        case "System.Byte": return "byte";
        case "System.SByte": return "sbyte";
        case "System.Char": return "char";
        case "System.Int16": return "short";
        case "System.UInt16": return "ushort";
        case "System.Int32": return "int";
        case "System.UInt32": return "uint";
        case "System.Int64": return "long";
        case "System.UInt64": return "ulong";
        case "System.String": return "string";
        case "System.IntPtr": return "IntPtr";
        case "System.UIntPtr": return "UIntPtr";
        case "System.Text.StringBuilder": return "StringBuilder";
        default: return type.FullName;
        }
    }

    static string Values(IEnumerable<FieldInfo> constants)
    {
        return string.Join(", ", constants.Select(f => Field(f.Name, ((int)f.GetRawConstantValue()).ToString())));
    }

    static string Field(string name, string value)
    {
        return Quote(name) + ": " + value;
    }

    static string Quote(string text)
    {
        var quoted = new StringBuilder("\"");
        foreach (char c in text) {
            if (c == '"' || c == '\\') quoted.Append('\\').Append(c);
            else if (c < ' ' || c > '~') quoted.AppendFormat("\\u{0:x4}", (int)c);
            else quoted.Append(c);
        }
        return quoted.Append('"').ToString();
    }
}
