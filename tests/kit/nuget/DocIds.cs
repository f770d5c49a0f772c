// Lists every publicly visible type and member of an assembly by its XML
// documentation ID (the names a documentation file's <member name="...">
// carry, as the C# compiler writes them), read by reflection from the
// compiled assembly: what the documentation file packed beside it must
// name. One line each: ID, a tab, its parameters' names joined by commas,
// a tab, "returns" for a method or operator with a result (else "-").
// Publicly visible: public, protected or protected internal, in a type that
// is visible itself; property and event accessors count as their property
// or event; a delegate's own members are not listed (the compiler documents
// the delegate type alone).
// Usage: mono DocIds.exe ASSEMBLY
using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;

static class DocIds
{
    const BindingFlags Declared = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                                  BindingFlags.Static | BindingFlags.DeclaredOnly;

    static int Main(string[] args)
    {
        if (args.Length != 1) {
            Console.Error.WriteLine("usage: DocIds ASSEMBLY");
            return 2;
        }
        var lines = new List<string>();
        foreach (Type type in Assembly.LoadFrom(args[0]).GetTypes().Where(t => t.IsVisible)) {
            lines.Add("T:" + TypeName(type) + "\t\t-");
            if (typeof(MulticastDelegate).IsAssignableFrom(type)) continue;
            foreach (MemberInfo member in type.GetMembers(Declared)) {
                string line = Member(type, member);
                if (line != null) lines.Add(line);
            }
        }
        lines.Sort(StringComparer.Ordinal);
        foreach (string line in lines) Console.WriteLine(line);
        return 0;
    }

    static bool Visible(MethodBase method)
    {
        return method != null && (method.IsPublic || method.IsFamily || method.IsFamilyOrAssembly);
    }

    static string Member(Type type, MemberInfo member)
    {
        string prefix = TypeName(type) + ".";
        var field = member as FieldInfo;
        if (field != null) {
            bool visible = field.IsPublic || field.IsFamily || field.IsFamilyOrAssembly;
            return visible && !field.IsSpecialName ? "F:" + prefix + field.Name + "\t\t-" : null;
        }
        var property = member as PropertyInfo;
        if (property != null) {
            if (!Visible(property.GetGetMethod(true)) && !Visible(property.GetSetMethod(true))) return null;
            ParameterInfo[] index = property.GetIndexParameters();
            return "P:" + prefix + property.Name + Parameters(index) + "\t" + Names(index) + "\t-";
        }
        var ev = member as EventInfo;
        if (ev != null) {
            return Visible(ev.GetAddMethod(true)) || Visible(ev.GetRemoveMethod(true)) ? "E:" + prefix + ev.Name + "\t\t-" : null;
        }
        var method = member as MethodBase;
        if (method == null || !Visible(method)) return null;
        var info = method as MethodInfo;
        bool isOperator = method.Name.StartsWith("op_", StringComparison.Ordinal);
        if (method.IsSpecialName && !(method is ConstructorInfo) && !isOperator) return null;  // accessors
        string name = method is ConstructorInfo ? "#ctor" : method.Name;
        if (method.IsGenericMethodDefinition) name += "``" + method.GetGenericArguments().Length;
        ParameterInfo[] parameters = method.GetParameters();
        string id = "M:" + prefix + name + Parameters(parameters);
        if (method.Name == "op_Implicit" || method.Name == "op_Explicit") id += "~" + ParameterType(info.ReturnType);
        bool returns = info != null && info.ReturnType != typeof(void);
        return id + "\t" + Names(parameters) + "\t" + (returns ? "returns" : "-");
    }

    static string Parameters(ParameterInfo[] parameters)
    {
        return parameters.Length == 0 ? "" : "(" + string.Join(",", parameters.Select(p => ParameterType(p.ParameterType))) + ")";
    }

    static string Names(ParameterInfo[] parameters)
    {
        return string.Join(",", parameters.Select(p => p.Name));
    }

    // A type as a documentation ID names it: namespace and nesting joined
    // by dots, the arity after a backquote.
    static string TypeName(Type type)
    {
        string name = type.Name;
        if (type.IsNested) return TypeName(type.DeclaringType) + "." + name;
        return string.IsNullOrEmpty(type.Namespace) ? name : type.Namespace + "." + name;
    }

    // A parameter's type: generic arguments in braces, a method's type
    // parameter as ``N and a type's as `N, [] for an array, * for a
    // pointer, @ for by reference.
    static string ParameterType(Type type)
    {
        if (type.IsByRef) return ParameterType(type.GetElementType()) + "@";
        if (type.IsPointer) return ParameterType(type.GetElementType()) + "*";
        if (type.IsArray) {
            int rank = type.GetArrayRank();
            string dimensions = rank == 1 ? "[]" : "[" + string.Join(",", Enumerable.Repeat("0:", rank)) + "]";
            return ParameterType(type.GetElementType()) + dimensions;
        }
        if (type.IsGenericParameter) {
            return (type.DeclaringMethod != null ? "``" : "`") + type.GenericParameterPosition;
        }
        if (type.IsGenericType && !type.IsGenericTypeDefinition) {
            string definition = TypeName(type.GetGenericTypeDefinition());
            return definition.Substring(0, definition.LastIndexOf('`')) +
                   "{" + string.Join(",", type.GetGenericArguments().Select(ParameterType)) + "}";
        }
        return TypeName(type);
    }
}
