// Only web/desktop talks to the shell's bridge. The bridge hangs off the global object, which a
// page reaches under many names (window, self, globalThis, an alias of one of them), so this rule
// looks for the bridge's own names wherever they appear instead of listing every way to the global.

/** The marker, the script-message root and the handler table of the bridge. */
export const BRIDGE_NAMES = ['webkit', '__VYT_SHELL__', 'messageHandlers'];

const isBridgeName = (name) => typeof name === 'string' && BRIDGE_NAMES.includes(name);

/** @type {import('eslint').Rule.RuleModule} */
export const noShellBridge = {
  meta: {
    type: 'problem',
    docs: { description: 'Only web/desktop reaches the shell bridge' },
    schema: [],
    messages: { bridge: '"{{name}}" is the shell bridge: call web/desktop instead.' },
  },
  create(context) {
    const report = (node, name) => context.report({ node, messageId: 'bridge', data: { name } });
    return {
      // window.webkit, self.__VYT_SHELL__, globalThis.webkit, alias.webkit
      MemberExpression(node) {
        if (!node.computed && node.property.type === 'Identifier' && isBridgeName(node.property.name)) {
          report(node.property, node.property.name);
        }
      },
      // window['webkit'], 'webkit' in self, Reflect.get(globalThis, '__VYT_SHELL__'), { 'webkit': w } = window
      Literal(node) {
        if (isBridgeName(node.value)) report(node, node.value);
      },
      TemplateLiteral(node) {
        if (node.expressions.length === 0 && isBridgeName(node.quasis[0].value.cooked)) {
          report(node, node.quasis[0].value.cooked);
        }
      },
      // const { webkit } = window
      'ObjectPattern > Property'(node) {
        if (!node.computed && node.key.type === 'Identifier' && isBridgeName(node.key.name)) {
          report(node.key, node.key.name);
        }
      },
      // A bare global: webkit.messageHandlers, __VYT_SHELL__.dispatch
      'Program:exit'(node) {
        const scope = context.sourceCode.getScope(node);
        for (const ref of scope.through) {
          if (isBridgeName(ref.identifier.name)) report(ref.identifier, ref.identifier.name);
        }
      },
    };
  },
};
